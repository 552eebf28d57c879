// Writing and indexing the records of an animation history file.
#include "net/history_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/le_bytes.h"
#include "platform/file.h"

namespace history {

// An unfinished recording from an earlier open is dropped first, so one writer never holds two
// temporary files. From here until close() only the ".part" file is touched; the named file
// changes at the rename there and not before.
bool Writer::open(const char* name) {
  abandon();
  name_ = platform::resolve_path_for_create(name);
  temp_ = name_ + ".part";
  // Two games in one folder would write the same file: the second records nothing.
  file_ = platform::open_exclusive(temp_);
  return file_ != nullptr;
}

// Written low byte first whatever the machine's own order, as the reader's get_le32 expects. A
// failed write is not reported here: the stream remembers it and close() finds it through ferror.
void Writer::word(int32_t value) {
  if (!file_) return;
  uint8_t b[4];
  put_le32(b, uint32_t(value));
  std::fwrite(b, 1, 4, file_);
}

// A record takes 12 bytes more than its payload: tag, length, payload, length again. A payload of
// 8 bytes thus fills 20, and an empty one 12.
void Writer::record(int32_t tag, const void* payload, uint32_t length) {
  if (!file_) return;
  word(tag);
  word(int32_t(length));
  if (length) std::fwrite(payload, 1, length, file_);
  word(int32_t(length));
}

bool Writer::close() {
  if (!file_) return false;
  // The flush comes before the error check so that bytes still buffered, which a full disk may
  // refuse, count as well.
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed || std::rename(temp_.c_str(), name_.c_str()) != 0) {
    std::remove(temp_.c_str());
    return false;
  }
  return true;
}

void Writer::abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temp_.c_str());
}

namespace {
// The records read from a file come a window at a time: a packet record always fits one.
constexpr uint32_t kWindow = 64 * 1024;
static_assert(kWindow >= 12 + kMaxPacketBytes);
}  // namespace

const char* damage_text(Damage d) {
  switch (d) {
    case Damage::cut_short: return "a record cut short";
    case Damage::longer_than_the_file: return "a record longer than the file";
    case Damage::lengths_differ: return "a record whose two lengths differ";
    case Damage::packet_too_long: return "a packet record of 4096 bytes or more";
    case Damage::none: break;
  }
  return "";
}

// The own file is closed before the other's is taken over. Exchanging the other's handle for null
// keeps other.close() from closing the file this reader now owns. The move constructor comes
// through here too, with its members at their defaults.
Reader& Reader::operator=(Reader&& other) noexcept {
  if (this == &other) return *this;
  close();
  bytes_ = std::move(other.bytes_);
  file_ = std::exchange(other.file_, nullptr);
  offset_ = other.offset_, size_ = other.size_, end_ = other.end_;
  window_ = std::move(other.window_);
  windowAt_ = other.windowAt_, windowSize_ = other.windowSize_;
  ticks_ = std::move(other.ticks_);
  count_ = other.count_, frameRecords_ = other.frameRecords_;
  damage_ = other.damage_;
  lastTick_ = other.lastTick_, lastFrameTick_ = other.lastFrameTick_;
  hasEnd_ = other.hasEnd_;
  other.close();
  return *this;
}

void Reader::load(std::vector<uint8_t> bytes) {
  close();
  bytes_ = std::move(bytes);
  // Positions are 32 bits wide, so bytes past that range are left out of the index.
  size_ = uint32_t(std::min<size_t>(bytes_.size(), UINT32_MAX));
  index();
}

// A damaged recording still opens: index() notes the damage, and the whole records before it can
// be read.
bool Reader::open(FILE* file, uint32_t offset, uint32_t size) {
  close();
  if (!file) return false;
  file_ = file;
  offset_ = offset;
  size_ = size;
  index();
  return true;
}

void Reader::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // What a long recording held goes back to the system, not only out of use.
  std::vector<uint8_t>().swap(bytes_);
  std::vector<uint8_t>().swap(window_);
  std::vector<Tick>().swap(ticks_);
  offset_ = size_ = end_ = windowAt_ = windowSize_ = 0;
  count_ = frameRecords_ = 0;
  damage_ = Damage::none;
  lastTick_ = lastFrameTick_ = 0;
  hasEnd_ = false;
}

// The range test subtracts instead of adding, so a huge `n` cannot wrap round and pass. A window
// at 1000 holding 65536 bytes serves 500 bytes at 66000, since 536 remain there; for 600 it is
// refilled from 66000. A refill overwrites what earlier pointers showed.
const uint8_t* Reader::bytes(uint32_t at, uint32_t n) const {
  if (at > size_ || n > size_ - at) return nullptr;
  if (!file_) return bytes_.data() + at;
  if (n > kWindow) return nullptr;
  if (at >= windowAt_ && at - windowAt_ <= windowSize_ && n <= windowSize_ - (at - windowAt_))
    return window_.data() + (at - windowAt_);
  window_.resize(kWindow);
  windowAt_ = at;
  // Emptied before the seek, so that after a failure no later call takes old bytes for those at
  // the new position.
  windowSize_ = 0;
  if (std::fseek(file_, long(offset_) + long(at), SEEK_SET) != 0) return nullptr;
  windowSize_ = uint32_t(std::fread(window_.data(), 1, std::min(kWindow, size_ - at), file_));
  return n <= windowSize_ ? window_.data() : nullptr;
}

void Reader::index() {
  uint32_t at = 0;
  while (at < size_) {
    // Twelve bytes are the smallest record. Having them also keeps the subtraction in the length
    // test below from wrapping.
    const uint8_t* head = size_ - at >= 12 ? bytes(at, 8) : nullptr;
    if (!head) {
      damage_ = Damage::cut_short;
      break;
    }
    const int32_t tag = int32_t(get_le32(head));
    const uint32_t n = get_le32(head + 4);
    if (n > size_ - at - 12) {
      damage_ = Damage::longer_than_the_file;
      break;
    }
    // This may refill the window and spoil `head`, which is why tag and length were copied out.
    // Only the tail is fetched, so a long payload is stepped over.
    const uint8_t* tail = bytes(at + 8 + n, 4);
    if (!tail) {
      damage_ = Damage::cut_short;
      break;
    }
    if (get_le32(tail) != n) {
      damage_ = Damage::lengths_differ;
      break;
    }
    if (tag == kPacket && n > kMaxPacketBytes) {
      damage_ = Damage::packet_too_long;
      break;
    }
    if (tag == kFrame) ++frameRecords_;
    if ((tag == kFrame && n >= 4) || (tag == kEnd && n == 4)) {
      // A frame payload of 4 to 7 bytes gives its number but no time, so it moves the last tick
      // without adding to ticks_.
      const uint8_t* words = bytes(at + 8, std::min(n, 8u));
      if (!words) {
        damage_ = Damage::cut_short;
        break;
      }
      if (tag == kFrame) {
        lastTick_ = lastFrameTick_ = get_le32(words);
        if (n >= 8) ticks_.push_back({at + 12 + n, get_le32(words + 4)});
      } else {
        lastTick_ = get_le32(words);
        hasEnd_ = true;
      }
    }
    ++count_;
    at += 12 + n;
  }
  // After damage this is the start of the bad record, and read() goes no further.
  end_ = at;
}

// `at` must be the start of a record (0, a `next` or a tick's `after`); the lengths were checked
// by index() and are not checked again.
bool Reader::read(uint32_t at, Record& r) const {
  if (at >= end_) return false;
  const uint8_t* head = bytes(at, 8);
  if (!head) return false;
  r.tag = int32_t(get_le32(head));
  r.length = get_le32(head + 4);
  r.at = at;
  r.next = at + 12 + r.length;
  // Header and payload are asked for together, so both lie in one window: up to 65528 payload
  // bytes in a file, any length in memory.
  if (!file_ || r.length <= kWindow - 8) {
    head = bytes(at, 8 + r.length);
    r.payload = head ? head + 8 : nullptr;
  } else {
    r.payload = bytes(at + 8, 8);
  }
  return r.payload != nullptr;
}

}  // namespace history
