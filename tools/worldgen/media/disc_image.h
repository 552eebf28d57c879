// A CD image as a cue sheet and its raw BIN file: a data track of 2352-byte mode-1 sectors
// (sync, header, user data, EDC and ECC) followed by audio tracks of 16-bit stereo at 44.1 kHz.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace worldgen {

inline constexpr int kSectorBytes = 2352, kSectorsPerSecond = 75, kDataSectorBytes = 2048;
// A data track lasts at least four seconds, and audio after data starts two seconds later.
inline constexpr int kShortestTrack = 4 * kSectorsPerSecond, kDataPregap = 2 * kSectorsPerSecond;

struct DiscImage {
    std::string cue;
    std::vector<uint8_t> bin;
};

// `audio` holds each audio track's interleaved left/right samples.
DiscImage disc_image(const std::string& bin_name, const std::vector<uint8_t>& data,
                     const std::vector<std::vector<int16_t>>& audio);

}  // namespace worldgen
