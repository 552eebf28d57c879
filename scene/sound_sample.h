// The sound records a module loads and the sound library plays: the wave sample (SoundSample) and
// the named sound that callers start and stop (SoundVoice).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ResourceFile;

// Flag bits of a sample.
constexpr uint32_t SAMPLE_LOADED = 0x1;
constexpr uint32_t SAMPLE_SHARED_BUFFER = 0x2;

struct SoundSample {
    std::string name;
    uint32_t dataSize = 0;
    uint8_t* data = nullptr;      // owned unless SAMPLE_SHARED_BUFFER
    int32_t slot = -1;            // the sound library's slot, -1 while it has none
    uint32_t flags = 0;
    int32_t filePosition = -1;    // where a deferred sample's wave data lie in the packed file
    const ResourceFile* source = nullptr;  // that packed file (none: the wave is read by name)

    uint8_t* allocate(uint32_t size) {
        owned.reset(new uint8_t[size ? size : 1]);
        data = owned.get();
        dataSize = size;
        return data;
    }
    // Attaches outside memory (an overlay's block); 0 when the sample already holds another buffer.
    int share_buffer(uint8_t* memory) {
        if (data && data != memory) return 0;
        owned.reset();
        data = memory;
        flags |= SAMPLE_SHARED_BUFFER;
        return 1;
    }

private:
    std::unique_ptr<uint8_t[]> owned;
};

// A named sound of a module (its SOUNDS section): what it plays and how it is playing.
struct SoundVoice {
    std::string name;
    int32_t loop = 1;          // the library channel's loop flag
    uint32_t stamp = 0;        // the sound frame in which it was last played continuously
    int32_t oneShot = 0;       // playing through a one-shot start
    int32_t active = 0;        // holds a voice entry and a channel
    int32_t channel = -1;      // its voice entry, which is also the channel's handle
    int32_t number = 0;        // its sample in its module's SOUNDFILES, from 0
    int32_t sample = 0;        // its sample in the sound library's table (number until the module's
                               // samples are given their slots)
};
