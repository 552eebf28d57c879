// The world's media: the menus' movies, the music disc's image and two FLIC animations.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/worldgen/formats/palette.h"

namespace worldgen {

namespace files {
inline constexpr const char* kMovies[] = {"intro.avi", "circuit.avi", "truckage.avi", "trial.avi"};
inline constexpr const char* kMusicCue = "music.cue";
inline constexpr const char* kMusicBin = "music.bin";
inline constexpr const char* kFli = "haulway.fli";
inline constexpr const char* kFlc = "haulway.flc";
}  // namespace files

inline constexpr int kMusicTracks = 6;       // tracks 2 to 7 of the disc
inline constexpr int kMusicSeconds = 10;     // each
inline constexpr int kDiscSampleRate = 44100;

// The animations' frames (320 x 200 palette indices): a truck crossing the road view, a held
// frame, a black one, the view again and the truck once more.
std::vector<std::vector<uint8_t>> animation_frames(uint64_t seed, const Palette& palette);
// One music track's interleaved stereo samples.
std::vector<int16_t> music_track(uint64_t seed, int track);

// Writes every media file through `put(name, bytes)`.
void write_media(uint64_t seed, const Palette& palette,
                 const std::function<void(const std::string&, const std::vector<uint8_t>&)>& put);

}  // namespace worldgen
