// The windscreen wipers' blades as the race draws them before the cab view: two space nodes that
// the race turns and scales each frame, each placing a dark blade lying along -x from its pivot.
#pragma once
#include <vector>

#include "tools/worldgen/formats/scene_file.h"

namespace worldgen {

// "WiperSpace" with "Wiper" and "Wiper1Space" with "Wiper1", in the blade's material.
std::vector<Block> wiper_nodes(int material);

// The spaces of the same blades in the hardware cab view, in the viewer's frame just behind the
// wet windscreen, each at its blade's pivot, so that the race's turn of the space sweeps the
// blade over the part of the glass it wipes.
std::vector<Block> cab_wiper_spaces();

// The wet windscreen of the hardware cab view, "GlassKey": nothing in its first list, in its
// second a pane of the textured material "glass" across the windscreen, in the viewer's frame
// (the race draws the drops into that texture and shows the second list in rain), with the
// blades "Wiper" and "Wiper1" before it. The software view draws the same blades itself.
Block glass_key_node(int blade_material);

}  // namespace worldgen
