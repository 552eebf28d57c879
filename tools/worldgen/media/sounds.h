// The race's sound set, synthesised: engine idle and full throttle, gear, horn, brakes,
// knocks and crashes, rattles, the starter, an explosion, another truck, gravel and water, and
// the start light's alarm and the start gantry's generator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace worldgen {

struct NamedSound {
    std::string file;   // wave file name in the resource description, e.g. "idle.wav"
    std::string sound;  // name the race looks the sound up by, e.g. "idleSound"
    std::vector<float> samples;  // -1..1 at kSampleRate
};

std::vector<NamedSound> synthesise_race_sounds(uint64_t seed);

}  // namespace worldgen
