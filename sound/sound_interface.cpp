// The engine's sound interface: samples and slots, voice entries, continuous and one-shot sounds.
#include "sound/sound_interface.h"

#include <cmath>
#include <vector>

#include "scene/formats/readers.h"
#include "scene/module.h"
#include "scene/sound_sample.h"
#include "sound/soundlib.h"

namespace {

// An entry's index doubles as the library handle, so valid handles run from 0 to 31 and -1 means
// no channel.
constexpr int kVoiceEntries = 32;
constexpr int kChannels = 10;

// An entry stays reserved while its sample is null: a module may have gaps, and freeing one sample
// does not give its entry back.
struct SampleEntry {
    SoundSample* sample = nullptr;
    const void* owner = nullptr;
    bool reserved = false;
};

struct Interface {
    bool started = false;
    // Index i here is also library slot i, so both tables must grow together.
    std::vector<SampleEntry> samples;
    SoundVoice* voices[kVoiceEntries] = {};
    uint32_t frame = 0;
};

Interface& sound() {
    static Interface state;
    return state;
}

// A level 0..1 (anything else clamped, NaN silent) as the library's byte.
uint8_t level_byte(float level) {
    if (!(level > 0.0f)) return 0;
    if (level >= 1.0f) return 255;
    // The product is truncated: 0.5 gives 127.5, hence 127.
    return uint8_t(level * 255.0f);
}

bool valid_sample(int index) { return index >= 0 && size_t(index) < sound().samples.size(); }

// The loaded sample a voice plays, or null.
SoundSample* playable(const SoundVoice* voice) {
    if (!sound().started || !voice || !valid_sample(voice->sample)) return nullptr;
    SoundSample* sample = sound().samples[size_t(voice->sample)].sample;
    return sample && (sample->flags & SAMPLE_LOADED) ? sample : nullptr;
}

// Frees a voice's entry and resets it (sound lock held).
void release(SoundVoice* voice) {
    // The entry is cleared only if it still points at this voice, so an outdated channel number
    // cannot evict another one.
    if (voice->channel >= 0 && voice->channel < kVoiceEntries && sound().voices[voice->channel] == voice)
        sound().voices[voice->channel] = nullptr;
    voice->active = 0;
    voice->channel = -1;
}

// Takes an entry for the voice and starts its channel; a channel the library refuses gives the
// entry back at once (sound lock held).
void start_voice(SoundVoice* voice, uint8_t a, uint8_t b, uint16_t priority, int loop, int oneShot) {
    // This call and soundlib_play take the sound lock again under the caller's guard, so the lock
    // has to be re-entrant.
    const int entry = sound_voice_alloc(*voice);
    if (entry < 0) return;
    // These fields must be set before soundlib_play: a very short sample can run out while that
    // call fills the buffers, and the end callback then releases the voice. Set afterwards, they
    // would mark an ended voice as active.
    voice->active = 1;
    voice->channel = entry;
    voice->oneShot = oneShot;
    if (!soundlib_play(voice->sample, entry, a, b, priority, uint8_t(loop))) release(voice);
}

// The sample's entry when it holds this sample, else -1.
int entry_of(const SoundSample& sample) {
    return sound().started && valid_sample(sample.slot) && sound().samples[size_t(sample.slot)].sample == &sample
               ? sample.slot
               : -1;
}

}  // namespace

const char* sound_open_device() {
    const int code = soundlib_select_backend(0);
    return code ? soundlib_error_text(code) : nullptr;
}

const char* sound_start() {
    Interface& s = sound();
    if (s.started) return nullptr;
    s.samples.clear();
    const int code = soundlib_init(kChannels, sound_channel_ended);
    if (code) return soundlib_error_text(code);  // the interface stays stopped and never reaches the library
    s.frame = 0;
    for (SoundVoice*& v : s.voices) v = nullptr;
    s.started = true;
    return nullptr;
}

int sound_is_started() { return sound().started ? 1 : 0; }

// Returns the first index of the reserved run. A count of 0 succeeds and reserves nothing.
int sound_alloc_samples(int n, const void* owner) {
    Interface& s = sound();
    if (!s.started || n < 0) return -1;
    // The first run of n free entries, else the end of the table.
    size_t base = 0, run = 0;
    for (size_t i = 0; i < s.samples.size() && run < size_t(n); ++i) {
        if (s.samples[i].reserved) {
            run = 0;
            base = i + 1;
        } else {
            ++run;
        }
    }
    // Free entries at the tail are part of the new run. With 0 to 2 reserved, 3 and 4 free and n =
    // 3, run is 2, base is 5 - 2 = 3 and the table grows to 6.
    if (run < size_t(n)) base = s.samples.size() - run;
    const size_t end = base + size_t(n);
    // The cap keeps the conversion to int in range, and 65536 is still one more than the library
    // accepts, so an oversized request fails here before the table has changed.
    if (!soundlib_grow_slots(int(std::min<size_t>(end, 65536)))) return -1;
    if (end > s.samples.size()) s.samples.resize(end);
    for (size_t i = base; i < end; ++i) s.samples[i] = SampleEntry{nullptr, owner, true};
    return int(base);
}

int sound_set_sample(SoundSample* sample, int index) {
    if (!sound().started || !sample || !valid_sample(index)) return 0;
    sound().samples[size_t(index)].sample = sample;
    sample->slot = index;
    // The result is ignored: a sample without data yet keeps its entry with an empty slot, which
    // soundlib_play refuses.
    soundlib_set_slot(index, sample->data, sample->dataSize);
    return 1;
}

void sound_sample_free(SoundSample& sample) {
    const int entry = entry_of(sample);
    if (entry >= 0) {
        // Ends the channels reading the data, and their end callbacks release the voices.
        soundlib_free_slot(entry);
        sound().samples[size_t(entry)].sample = nullptr;
    }
    sample.slot = -1;
}

int sound_sample_share_buffer(SoundSample& sample, uint8_t* buffer) {
    if (!sample.share_buffer(buffer)) return 0;
    const int entry = entry_of(sample);
    if (entry >= 0) {
        // The library's slot still holds the old pointer, so this stops channels on the previous
        // buffer before the new one is registered.
        soundlib_free_slot(entry);
        soundlib_set_slot(entry, sample.data, sample.dataSize);
    }
    return 1;
}

int sound_sample_fetch(SoundSample& sample) {
    // The buffer may be under a channel still playing it, or another sample sharing it.
    if (sound().started && (sample.flags & SAMPLE_SHARED_BUFFER) && !(sample.flags & SAMPLE_LOADED) && sample.data)
        soundlib_stop_reading(sample.data, sample.dataSize);
    return wav_fetch(sample);
}

void sound_sample_drop(SoundSample& sample) {
    // Only the flag goes: playable() then refuses new starts, while a channel already reading the
    // buffer runs on until a fetch stops it.
    if (sample.flags & SAMPLE_SHARED_BUFFER) sample.flags &= ~SAMPLE_LOADED;
}

void sound_voice_init(SoundVoice& voice, const char* name, int sample, int loop) {
    voice = SoundVoice{};
    voice.name = name ? name : "";
    // number stays relative to the module; sample is shifted when the module is attached.
    voice.number = voice.sample = sample;
    voice.loop = loop;
}

int sound_voice_alloc(SoundVoice& voice) {
    if (!sound().started) return -1;
    SoundLock guard;
    for (int i = 0; i < kVoiceEntries; ++i) {
        if (!sound().voices[i]) {
            sound().voices[i] = &voice;
            return i;
        }
    }
    return -1;
}

void sound_play(SoundVoice* voice, float levelA, float levelB, int priority) {
    if (!playable(voice)) return;
    const uint8_t a = level_byte(levelA), b = level_byte(levelB);
    SoundLock guard;
    // A voice that does not loop is released when it ends, so the next call starts it afresh;
    // otherwise repeated calls only update levels and priority.
    if (!voice->active)
        start_voice(voice, a, b, uint16_t(priority), voice->loop, 0);
    else
        soundlib_set_levels(voice->channel, a, b, uint16_t(priority));
    // sound_update compares this stamp with the current frame to decide whether the voice goes on.
    voice->stamp = sound().frame;
}

void sound_play_once(SoundVoice* voice, float levelA, float levelB) {
    if (!playable(voice)) return;
    const uint8_t a = level_byte(levelA), b = level_byte(levelB);
    SoundLock guard;
    if (voice->active) {
        // soundlib_stop makes no end callback, so the voice is released by hand, and only
        // afterwards: release sets the channel to -1, which soundlib_stop takes as every channel.
        soundlib_stop(voice->channel);
        release(voice);
    }
    start_voice(voice, a, b, 1000, 0, 1);
}

void sound_voice_stop(SoundVoice* voice) {
    if (!sound().started || !voice) return;
    SoundLock guard;
    if (!voice->active) return;
    soundlib_stop(voice->channel);
    release(voice);
}

void sound_stop_all() {
    if (!sound().started) return;
    SoundLock guard;
    for (SoundVoice* voice : sound().voices) {
        if (!voice || voice->channel == -1) continue;
        soundlib_stop(voice->channel);
        release(voice);
    }
}

void sound_update() {
    Interface& s = sound();
    if (!s.started) return;
    {
        SoundLock guard;
        for (SoundVoice* voice : s.voices) {
            // A voice played in frame 7 survives the update that ends frame 7; if it is not played
            // in frame 8, the next update stops it. One-shots run to their end.
            if (!voice || voice->channel == -1 || voice->stamp == s.frame || voice->oneShot) continue;
            soundlib_stop(voice->channel);
            release(voice);
        }
    }
    ++s.frame;
}

void sound_set_rate(SoundVoice* voice, float factor) {
    if (!voice) return;
    SoundLock guard;
    if (voice->channel == -1) return;
    // Clamped while still a float: NaN and negative factors are the slowest rate, and no factor
    // reaches past what the library's 100 kHz can use.
    const float safe = std::isnan(factor) ? 0.0f : std::fmin(std::fmax(factor, 0.0f), 100.0f);
    // The library counts in thousandths, so 1.5 becomes 1500. The rate belongs to the channel, so
    // it must be set again after a restart.
    soundlib_set_rate(voice->channel, int32_t(safe * 1000.0f));
}

float sound_get_rate(SoundVoice* voice) {
    if (!voice) return 0.0f;
    SoundLock guard;
    if (voice->channel == -1) return 0.0f;
    // May differ from the factor set, because the library limits the resulting frequency.
    return float(soundlib_get_rate(voice->channel)) / 1000.0f;
}

float sound_set_master_level(float level) {
    const float previous = float(soundlib_get_volume()) / 255.0f;
    soundlib_set_volume(level_byte(level));
    // Steps of 1/255 apply: a level of 0.5 is passed on as 127, which corresponds to about 0.498.
    return previous;
}

void sound_channel_ended(int32_t handle) {
    if (handle < 0 || handle >= kVoiceEntries) return;
    SoundLock guard;
    // The library has already unlinked the channel, so only the voice's side is left to undo.
    if (SoundVoice* voice = sound().voices[handle]) release(voice);
}

void sound_shutdown() {
    Interface& s = sound();
    if (!s.started) return;
    s.started = false;
    // Waits for the output to go idle, so it runs before the lock is taken here. It deletes the
    // channels without end callbacks, which is why the voices are released below.
    soundlib_release_slots();
    {
        // Voices of modules that stay loaded let go of their entries too.
        SoundLock guard;
        for (SoundVoice*& voice : s.voices) {
            if (voice) release(voice);
            voice = nullptr;
        }
    }
    for (SampleEntry& entry : s.samples)
        if (entry.sample) entry.sample->slot = -1;
    s.samples.clear();
    soundlib_done();
}

void sound_close_device() { soundlib_close_device(); }

void sound_attach_module(vrModule& module) {
    // A module that still has a base is skipped, so after a shutdown it must be detached before it
    // can be attached again.
    if (!sound().started || module.soundBase >= 0) return;
    const int base = sound_alloc_samples(int(module.samples.size()), &module);
    if (base < 0) return;
    // Null samples still use up an index, keeping base + i in step with the voices' numbers: with
    // base 12, voice number 3 plays slot 15.
    for (size_t i = 0; i < module.samples.size(); ++i)
        if (module.samples[i]) sound_set_sample(module.samples[i].get(), base + int(i));
    for (auto& voice : module.sounds)
        if (voice) voice->sample = base + voice->number;
    module.soundBase = base;
}

void sound_detach_module(vrModule& module) {
    if (module.soundBase < 0) return;
    Interface& s = sound();
    // After a shutdown the table is already empty, and only the module's own numbers are restored.
    if (s.started) {
        for (auto& voice : module.sounds)
            if (voice) sound_voice_stop(voice.get());
        for (auto& sample : module.samples)
            if (sample) sound_sample_free(*sample);
        // Matching by owner also frees entries that never held a sample; the table keeps its
        // length and a later module can reuse the gap.
        for (SampleEntry& entry : s.samples)
            if (entry.owner == &module) entry = SampleEntry{};
    }
    for (auto& voice : module.sounds)
        if (voice) voice->sample = voice->number;
    module.soundBase = -1;
}
