// The nodes that only hardware rendering looks for in a route: the sun's and the moon's source
// and flare-spot spaces and their glare nodes, which the glare effect places, shows and hides.
#pragma once
#include <vector>

#include "tools/worldgen/formats/scene_file.h"

namespace worldgen {

// The foreground group ("Foreground_object") with the spaces "sun_s0".."sun_s8" and
// "moon_s0".."moon_s6" (the flare spots' in a row space 50 units ahead, the moon's reflection
// "moon_s1" in the moon's) and the discs they place; "sun_g0", "sun_g1", "moon_g0" and "moon_g1"
// (a case node of six frames) go with their source's disc, as faint layered halos. Also the cab
// view's wet windscreen "GlassKey", its wiper blades and the falling rain "RainNode", all in the
// viewer's frame.
std::vector<Block> glare_nodes();

}  // namespace worldgen
