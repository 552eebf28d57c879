// The route's animated objects, ahead of the start where the first picture of a race sees them:
// a fire in a drum, a turning board on a post and an airship cruising over the road. Each is a
// call node named as the game's walk over animated objects reads them ("anmobj", the class, the
// kind plus one and the number: class 3 a fire, 4 a turning object, 5 a cruising object), placed
// by a space node of its own.
#pragma once

#include <string>
#include <vector>

#include "tools/worldgen/formats/scene_file.h"

namespace worldgen {

class RouteSite;

inline constexpr int kFireClass = 3, kTurningClass = 4, kCruisingClass = 5;

// "anmobj0301001": the call node of object 1 of kind 0 of a class.
std::string world_object_call_name(int cls, int kind, int number);
// The models the objects call (the fire burns in the loose cargo's drum), once in every scene.
std::vector<Block> world_object_model_blocks();
// Places the route's objects; a place too crowded for one leaves it out.
void build_world_objects(RouteSite& site);

}  // namespace worldgen
