// What the scene asks of the sound library (a layer above it) for its modules' sounds: starting the
// library, giving a placed module's samples their library slots and taking them back, and the
// overlays' shared sample buffers. The sound layer installs its operations at start-up; without
// them a module's sounds stay its own and nothing plays.
#pragma once

#include <cstdint>

struct SoundSample;
struct vrModule;

struct vrSoundModules {
    void (*start)() = nullptr;
    // On the main thread, once the module is in its channel's list (a world part when it is placed).
    void (*attach)(vrModule& module) = nullptr;
    // On the main thread, before the module goes: its sounds stop and its slots are freed.
    void (*detach)(vrModule& module) = nullptr;
    // The overlays' sample buffers: attach a shared buffer (0 when the sample holds another one),
    // read a shared sample's data in (1 when it is loaded), and mark it to be read again.
    int (*share_buffer)(SoundSample& sample, uint8_t* buffer) = nullptr;
    int (*fetch)(SoundSample& sample) = nullptr;
    void (*drop)(SoundSample& sample) = nullptr;
};

// The installed operations; the defaults of the three buffer operations work on the sample alone.
const vrSoundModules& sound_modules();
void set_sound_modules(const vrSoundModules& operations);
