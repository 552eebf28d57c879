// Shapes the truck models are built from: boxes, the panels that crumple with the damage keys,
// puffs of smoke, and the cab seen from the driver's seat.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/worldgen/mesh.h"
#include "tools/worldgen/scene_file.h"
#include "tools/worldgen/truck_model.h"

namespace worldgen {

// An axis-aligned box; materials for -x, +x, -y (back), +y (front), top, bottom.
void box_mesh(Mesh& m, Vec3 lo, Vec3 hi, const std::array<int, 6>& materials);
inline std::array<int, 6> all_sides(int m) { return {m, m, m, m, m, m}; }

// A panel of the body that a damage key crumples: its box, the way into the truck (a unit axis)
// and its materials.
struct DentedPart {
    Vec3 lo, hi, inward;
    std::array<int, 6> materials;
};
// The part crumpled by `amount` (0 intact, 1 fully): its outer face pushed in, unevenly.
void dented_box(Mesh& m, const DentedPart& part, double amount, uint64_t seed);
// The 27 parts of the nine damage keys, three to a key in the keys' order.
std::vector<DentedPart> damage_parts(const TruckFigures& f, int paint, int cargo, int chassis, int lamp, int tail,
                                     int glass);

// A rough ball of smoke.
void smoke_puff(Mesh& m, Vec3 centre, double radius, int material);

// The make's cab seen from the driver's seat ("%sCab" with its keys) and the cab's spaces.
std::vector<Block> cab_blocks(const TruckModel& truck);
// The windscreen's top and foot edges seen from the eye (ahead, up; ahead, up): the band of the
// window the game draws the world in while the driver sits in the cab.
std::array<double, 4> cab_front_window();

}  // namespace worldgen
