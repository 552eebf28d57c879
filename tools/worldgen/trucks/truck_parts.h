// Shapes the truck models are built from: convex pieces, the panels that crumple with the damage
// keys, puffs of smoke, and the cab seen from the driver's seat.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/worldgen/formats/mesh.h"
#include "tools/worldgen/formats/scene_file.h"
#include "tools/worldgen/trucks/truck_model.h"

namespace worldgen {

// A convex piece of eight corners, x fastest, then y, then z: a bottom rectangle and a top one
// over it, each face flat.
using Hex = std::array<Vec3, 8>;
Hex box_hex(Vec3 lo, Vec3 hi);
// A box whose top rectangle is drawn in: its front edge back by `front_in`, its back edge forward
// by `back_in`, each side in by `side_in` (negative values reach out).
Hex tapered_hex(Vec3 lo, Vec3 hi, double front_in, double back_in, double side_in);
// The piece's faces; materials for -x, +x, -y (back), +y (front), top, bottom.
void hex_mesh(Mesh& m, const Hex& h, const std::array<int, 6>& materials);

// An axis-aligned box; materials for -x, +x, -y (back), +y (front), top, bottom.
void box_mesh(Mesh& m, Vec3 lo, Vec3 hi, const std::array<int, 6>& materials);
inline std::array<int, 6> all_sides(int m) { return {m, m, m, m, m, m}; }

// A one-sided polygon just outside face `face` of the piece (the materials' order), over the
// fraction u0..u1 along the face's bottom edge and v0..v1 from that edge up: a window, a lamp or a
// stripe painted on the piece. Drawn after the piece's own faces (added ahead of them in its mesh)
// it always lies over the face it belongs to, and is turned away whenever that face is.
void face_decal(Mesh& m, const Hex& h, int face, double u0, double u1, double v0, double v1, int material);

// How a make looks: a bonnet ahead of the cab or the cab over the engine, what it carries, its roof
// and the colours of its trim and its load.
enum class TruckLoad { box, tarpaulin, tank, crates };
struct TruckStyle {
    bool bonnet = false;
    TruckLoad load = TruckLoad::box;
    bool high_roof = false, fairing = false;
    int paint = 0, accent = 0, load_paint = 0;
    // Heights and ends that follow: the cab's floor over the front wheels, its belt line under the
    // windows and its roof; the load floor over the back wheels, the bed's top; the cab's front, the
    // bonnet's top, the load's top and the top of the load's back corner posts.
    double wheel_top = 1.0, cab_floor = 1.2, belt = 1.8, roof = 3.2, load_floor = 1.2, bed_top = 1.4;
    double cab_front = 3.6, nose_top = 2.0, load_top = 3.8, post_top = 3.8;
};
TruckStyle truck_style(const TruckModel& truck);

// A panel of the body that a damage key crumples: its piece, the way into the truck (a unit axis)
// and its materials.
struct DentedPart {
    Hex corners;
    Vec3 inward;
    std::array<int, 6> materials;
};
// The part crumpled by `amount` (0 intact, 1 fully): its outer face pushed in, unevenly.
void dented_box(Mesh& m, const DentedPart& part, double amount, uint64_t seed);
// The 27 parts of the nine damage keys, three to a key in the keys' order.
std::vector<DentedPart> damage_parts(const TruckFigures& f, const TruckStyle& style, int chassis, int lamp, int tail,
                                     int glass);

// A rough ball of smoke.
void smoke_puff(Mesh& m, Vec3 centre, double radius, int material);

// The make's cab seen from the driver's seat ("%sCab" with its keys) and the cab's spaces.
std::vector<Block> cab_blocks(const TruckModel& truck);
// The windscreen's top and foot edges seen from the eye (ahead, up; ahead, up): the band of the
// window the game draws the world in while the driver sits in the cab.
std::array<double, 4> cab_front_window();

}  // namespace worldgen
