// The windscreen wipers' blades as the race draws them before the cab view: two space nodes that
// the race turns and scales each frame, each placing a dark blade lying along -x from its pivot.
#pragma once
#include <vector>

#include "tools/worldgen/scene_file.h"

namespace worldgen {

// "WiperSpace" with "Wiper" and "Wiper1Space" with "Wiper1", in the blade's material.
std::vector<Block> wiper_nodes(int material);

}  // namespace worldgen
