// Wave files (.wav) of 8-bit mono samples.
#include "tools/worldgen/media/wave_file.h"

#include <algorithm>
#include <cmath>

#include "tools/worldgen/formats/bytes.h"

namespace worldgen {

std::vector<uint8_t> wave_file(const std::vector<float>& samples) {
    Bytes out;
    const uint32_t data_size = static_cast<uint32_t>(samples.size());
    out.tag("RIFF");
    out.u32(36 + data_size);
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(16);
    out.u16(1);  // PCM
    out.u16(1);  // mono
    out.u32(kSampleRate);
    out.u32(kSampleRate);  // bytes per second
    out.u16(1);            // block align
    out.u16(8);            // bits per sample
    out.tag("data");
    out.u32(data_size);
    for (float s : samples) {
        const float c = std::clamp(s, -1.0f, 1.0f);
        out.u8(static_cast<uint8_t>(std::lround(128.0f + 127.0f * c)));
    }
    // A RIFF chunk of odd length is padded; the game reads file size less 44, so keep it even.
    if (data_size % 2) out.u8(128);
    return out.data();
}

}  // namespace worldgen
