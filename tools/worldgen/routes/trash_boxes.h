// The loose cargo lying about the routes for the trucks to knock over: its kinds (crates, drums,
// bales) with their technical data, their models, and the names of the nodes that place them.
#pragma once
#include <string>
#include <vector>

#include "tools/worldgen/formats/geometry.h"
#include "tools/worldgen/formats/scene_file.h"

namespace worldgen {

struct TrashKind {
    const char* what;      // "crate"
    const char* material;  // its material
    Vec3 half;             // half its size; the model stands on its origin
    bool round;            // a drum: round about its upright axis
    double mass;           // kg
    double bounce;         // the technical data's rubber collision coefficient
};
const std::vector<TrashKind>& trash_kinds();

// "trash_box0200": the kind's model node, named as the technical data names its record.
std::string trash_model_name(int kind);
// "TECH0201": the kind's section of the technical data.
std::string trash_section(int kind);
// "anmobj0201007": the call node of box 7 of kind 0 ("02", then the kind plus one, the number).
std::string trash_call_name(int kind, int number);

// The kinds' models, once in every scene that holds trash boxes.
std::vector<Block> trash_model_blocks();
// The keys and values of a kind's technical data section, in writing order.
std::vector<std::pair<std::string, std::string>> trash_tech_keys(int kind);

}  // namespace worldgen
