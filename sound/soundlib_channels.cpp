// The sound library's playing half: sample slots, the channel list by priority, the play, stop,
// level and rate operations, and the software mixer that fills the output buffers.
#include <algorithm>
#include <cstring>

#include "sound/soundlib_state.h"

namespace {

constexpr int kMaxSlots = 65535;  // the slot count is a 16-bit word

SoundLibrary& lib = soundlib();

// Before the first channel of lower priority, else at the tail (lock held).
void link_by_priority(TOutBWaveHdr* channel) {
  TOutBWaveHdr* at = lib.head;
  while (at && at->priority >= channel->priority) at = at->next;
  channel->next = at;
  channel->previous = at ? at->previous : lib.tail;
  (channel->previous ? channel->previous->next : lib.head) = channel;
  (at ? at->previous : lib.tail) = channel;
}

void unlink(TOutBWaveHdr* channel) {
  (channel->previous ? channel->previous->next : lib.head) = channel->next;
  (channel->next ? channel->next->previous : lib.tail) = channel->previous;
  channel->next = channel->previous = nullptr;
}

// The first channel of the list with that handle (lock held).
TOutBWaveHdr* find(int32_t handle) {
  for (TOutBWaveHdr* c = lib.head; c; c = c->next)
    if (c->handle == handle) return c;
  return nullptr;
}

// Unlinks and deletes every channel the test picks, handing each to the end callback first when
// asked (lock held).
template <typename Pick>
void remove_channels(Pick pick, bool callback) {
  for (TOutBWaveHdr* c = lib.head; c;) {
    TOutBWaveHdr* following = c->next;
    if (pick(*c)) {
      unlink(c);
      if (callback && lib.endCallback) lib.endCallback(c->handle);
      delete c;
    }
    c = following;
  }
}

// Adds the channel into the first `frames` frames of the accumulator, rewinding a loop at its end;
// a channel that does not loop and runs out is marked finished. Returns the frames it filled.
uint32_t add_channel(TOutBWaveHdr& c, uint32_t frames) {
  const MixRoutines& r = *lib.routines;
  const uint32_t step = c.step;
  const uint64_t end = uint64_t(c.size) << 16;
  const int mean = (int(c.level1) + int(c.level2)) / 2;
  uint32_t done = 0;
  while (done < frames && c.size > 0) {
    if (c.position >= end) {
      if (!c.loop) break;
      c.position -= end;
      continue;
    }
    const uint64_t left = (end - c.position + step - 1) / step;
    const uint32_t n = uint32_t(std::min<uint64_t>(frames - done, left));
    r.add(lib.accumulator.data() + size_t(done) * r.wordsPerFrame, SampleRun{c.data, c.position, step}, n,
          c.level1, c.level2, mean);
    c.position += uint64_t(step) * n;
    done += n;
  }
  if (done < frames && !c.loop) c.finished = 1;
  return done;
}

// Fills the mixing table with the channels of highest priority, earlier ones winning ties, after
// reaping the finished ones. The list is not re-sorted when a priority changes, so the table is.
void choose_channels() {
  std::fill(lib.mixTable.begin(), lib.mixTable.end(), SoundLibrary::MixEntry{});
  remove_channels([](const TOutBWaveHdr& c) { return c.finished != 0; }, true);
  size_t used = 0;
  uint16_t lowest = 65535;
  for (TOutBWaveHdr* c = lib.head; c; c = c->next) {
    if (used < lib.mixTable.size()) {
      lib.mixTable[used++] = {c, c->priority};
      lowest = std::min(lowest, c->priority);
      continue;
    }
    if (c->priority <= lowest) continue;
    for (auto& entry : lib.mixTable) {
      if (entry.priority == lowest) {
        entry = {c, c->priority};
        break;
      }
    }
    lowest = 65535;
    for (const auto& entry : lib.mixTable) lowest = std::min(lowest, entry.priority);
  }
}

// Starts a channel on the software output (lock held): it is mixed at once into the buffers already
// queued behind the one playing, then the free buffers are filled and queued.
int start_channel(TOutBWaveHdr& c) {
  const int s = lib.state.load();
  if (s == soundlib_closed) return 1;
  if (s == soundlib_closing) return 0;
  const MixRoutines& r = *lib.routines;
  const int count = SoundLibrary::ringCount;
  // Counted from the oldest buffer queued: after a buffer came back without a refill, ring[next]
  // is not the one playing.
  const int oldest = (lib.next + count - lib.queued) % count;
  for (int k = 1; k < lib.queued; ++k) {
    platform::AudioBuffer& buffer = lib.ring[(oldest + k) % count];
    const uint32_t frames = buffer.length / uint32_t(r.blockAlign);
    r.unpack(lib.accumulator.data(), buffer.data, frames);
    if (add_channel(c, frames) == 0) return 1;
    r.convert(buffer.data, lib.accumulator.data(), frames, lib.errors);
  }
  while (lib.queued < count) {
    platform::AudioBuffer& buffer = lib.ring[lib.next];
    const uint32_t bytes = soundlib_mix(buffer.data, lib.bufferSize);
    if (bytes == 0) break;
    buffer.length = bytes;
    if (!platform::audio_write(&buffer)) {
      lib.set_state(soundlib_stopping);
      platform::audio_reset();
      break;
    }
    lib.next = (lib.next + 1) % count;
    ++lib.queued;
  }
  // Nothing queued leaves nothing to come back: that output is idle, not stopping.
  lib.set_state(lib.queued == count ? soundlib_playing : lib.queued == 0 ? soundlib_idle : soundlib_stopping);
  return 1;
}

bool valid_slot(int index) { return index >= 0 && size_t(index) < lib.slots.size(); }

}  // namespace

uint32_t soundlib_mix(uint8_t* out, uint32_t bytes) {
  const MixRoutines& r = *lib.routines;
  const uint32_t frames = std::min<uint32_t>(bytes / uint32_t(r.blockAlign), lib.mixLength / uint32_t(r.wordsPerFrame));
  std::fill_n(lib.accumulator.begin(), size_t(frames) * r.wordsPerFrame, int16_t(0));
  choose_channels();
  uint32_t produced = 0;
  for (const auto& entry : lib.mixTable)
    if (entry.channel) produced = std::max(produced, add_channel(*entry.channel, frames));
  if (produced > 0)
    r.convert(out, lib.accumulator.data(), frames, lib.errors);
  else
    std::memset(out, r.silence, bytes);
  return produced * uint32_t(r.blockAlign);
}

void soundlib_end_all_channels() {
  remove_channels([](const TOutBWaveHdr&) { return true; }, true);
}

void soundlib_delete_all_channels() {
  SoundLock guard;
  remove_channels([](const TOutBWaveHdr&) { return true; }, false);
}

int soundlib_alloc_slots(int count) {
  if (lib.slotsAllocated || count < 0 || count > kMaxSlots) return 0;
  lib.slots.assign(size_t(count), SoundLibrary::Slot{});
  lib.slotsAllocated = true;
  return 1;
}

int soundlib_grow_slots(int count) {
  if (!lib.slotsAllocated) return soundlib_alloc_slots(count);
  if (count < 0 || count > kMaxSlots) return 0;
  if (size_t(count) > lib.slots.size()) lib.slots.resize(size_t(count));
  return 1;
}

int soundlib_slot_count() { return int(lib.slots.size()); }

int soundlib_set_slot(int index, const uint8_t* data, uint32_t size) {
  if (!valid_slot(index)) return 0;
  // An empty sample would loop for ever without adding anything: the slot stays empty.
  if (!data || size == 0) {
    lib.slots[size_t(index)] = SoundLibrary::Slot{};
    return 0;
  }
  lib.slots[size_t(index)] = SoundLibrary::Slot{data, size};
  return 1;
}

void soundlib_free_slot(int index) {
  if (!valid_slot(index) || !lib.slots[size_t(index)].data) return;
  const SoundLibrary::Slot slot = lib.slots[size_t(index)];
  soundlib_stop_reading(slot.data, slot.size);
  lib.slots[size_t(index)] = SoundLibrary::Slot{};
}

void soundlib_release_slots() {
  if (!lib.slotsAllocated) return;
  soundlib_waveout_stop();
  soundlib_delete_all_channels();
  lib.slots.clear();
  lib.slotsAllocated = false;
}

int soundlib_play(int slot, int32_t handle, uint8_t level1, uint8_t level2, uint16_t priority, uint8_t loop) {
  if (!valid_slot(slot) || handle == -1 || !lib.slots[size_t(slot)].data || !lib.routines) return 0;
  SoundLock guard;
  // A software channel is busy until it is deleted: its handle cannot start another.
  if (find(handle)) return 0;
  auto* channel = new TOutBWaveHdr;
  channel->data = lib.slots[size_t(slot)].data;
  channel->size = lib.slots[size_t(slot)].size;
  channel->handle = handle;
  channel->level1 = level1;
  channel->level2 = level2;
  channel->priority = priority;
  channel->loop = loop;
  link_by_priority(channel);
  return start_channel(*channel);
}

void soundlib_stop(int32_t handle) {
  if (handle == -1) {
    soundlib_delete_all_channels();
    return;
  }
  SoundLock guard;
  if (TOutBWaveHdr* channel = find(handle)) {
    unlink(channel);
    delete channel;
  }
}

void soundlib_set_levels(int32_t handle, uint8_t level1, uint8_t level2, uint16_t priority) {
  SoundLock guard;
  if (TOutBWaveHdr* channel = find(handle)) {
    channel->level1 = level1;
    channel->level2 = level2;
    channel->priority = priority;
  }
}

void soundlib_set_rate(int32_t handle, int32_t factor) {
  SoundLock guard;
  if (TOutBWaveHdr* channel = find(handle)) {
    const int64_t frequency = int64_t(channel->baseFrequency) * factor / 1000;
    channel->frequency = uint32_t(std::clamp<int64_t>(frequency, 100, 100000));
    channel->step = channel->frequency == frequency
                        ? uint32_t((int64_t(factor) << 16) / 1000)
                        : uint32_t((uint64_t(channel->frequency) << 16) / channel->baseFrequency);
  }
}

int32_t soundlib_get_rate(int32_t handle) {
  SoundLock guard;
  if (TOutBWaveHdr* channel = find(handle))
    return int32_t(int64_t(channel->frequency) * 1000 / channel->baseFrequency);
  return 1000;
}

void soundlib_stop_reading(const uint8_t* data, uint32_t size) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(data), to = from + size;
  SoundLock guard;
  remove_channels(
      [&](const TOutBWaveHdr& c) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(c.data);
        return start < to && from < start + c.size;
      },
      true);
}
