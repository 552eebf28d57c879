// The wave sample record that the wave reader fills and the sound library plays (SoundSample).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Flag bits of a sample.
constexpr uint32_t SAMPLE_LOADED = 0x1;
constexpr uint32_t SAMPLE_SHARED_BUFFER = 0x2;

struct SoundSample {
    std::string name;
    uint32_t dataSize = 0;
    uint8_t* data = nullptr;      // owned unless SAMPLE_SHARED_BUFFER
    int32_t handle = -1;
    uint32_t flags = 0;
    int32_t value = 0;            // a sound record's sample number
    int32_t filePosition = -1;    // where a deferred sample's wave data lie in the packed file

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
