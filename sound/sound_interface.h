// The engine's sound interface on top of the sound library: the table of samples that modules
// register as library slots, 32 voice entries (an entry's index is its channel's handle), the
// continuous and one-shot sounds that callers start through SoundVoice records, the once-a-frame
// update that stops continuous sounds nobody played, and the master level. Levels are 0..1 here.
// Only the main thread calls it; the library's end callback changes the voice table under the
// sound lock, and so does every operation here.
#pragma once

#include <cstdint>

struct SoundSample;
struct SoundVoice;
struct vrModule;

// Checks the output device; null, or the library's error text (sound then stays off).
const char* sound_open_device();
// Starts the library once; null, or its error text (the interface then stays stopped).
const char* sound_start();
int sound_is_started();
// Reserves n consecutive entries of the sample table for one owner and makes the library's slot
// table cover them; the first entry, or -1 when not started or when no more fit. Entries that
// earlier owners hold are kept.
int sound_alloc_samples(int n, const void* owner = nullptr);
// Stores a sample in a reserved entry and registers its data as that library slot; 0 when the
// index is outside the table.
int sound_set_sample(SoundSample* sample, int index);
// Stops what plays the sample and frees its slot; the sample's owner then deletes it.
void sound_sample_free(SoundSample& sample);
// The overlays' shared buffers: attaching one re-registers the sample's slot; reading one in first
// stops every channel that plays the memory it overwrites.
int sound_sample_share_buffer(SoundSample& sample, uint8_t* buffer);
int sound_sample_fetch(SoundSample& sample);
void sound_sample_drop(SoundSample& sample);

void sound_voice_init(SoundVoice& voice, const char* name, int sample, int loop);
// The first free voice entry takes the voice; its index, or -1.
int sound_voice_alloc(SoundVoice& voice);
// Plays the voice continuously: the caller plays it again every frame it should go on.
void sound_play(SoundVoice* voice, float levelA, float levelB, int priority);
// (Re)starts the voice once, from its beginning.
void sound_play_once(SoundVoice* voice, float levelA, float levelB);
void sound_voice_stop(SoundVoice* voice);
void sound_stop_all();
// The end of a frame: stops each continuous sound that was not played in it.
void sound_update();
// Playback rate as a factor of the normal one (NaN, negative and huge factors are clamped).
void sound_set_rate(SoundVoice* voice, float factor);
float sound_get_rate(SoundVoice* voice);
// Sets the master level (clamped to 0..1) and returns the previous one.
float sound_set_master_level(float level);
// The library's end callback.
void sound_channel_ended(int32_t handle);
void sound_shutdown();
void sound_close_device();

// A module's samples become library slots after those of the modules before it, and its sounds'
// sample numbers follow them; detaching stops its sounds and frees its slots.
void sound_attach_module(vrModule& module);
void sound_detach_module(vrModule& module);
