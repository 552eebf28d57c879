// The materials the race's world effects look up by name: the hardware exhaust clouds' smoke and
// vapour, the lightning flash, the firework burst, the cab's windscreen and the crowns of the two
// tree kinds.
#pragma once
#include <vector>

#include "tools/worldgen/routes/route.h"

namespace worldgen {

std::vector<MaterialDef> effect_materials();

}  // namespace worldgen
