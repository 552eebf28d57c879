// The trial ground: an open paved ground where the road runs from the southern edge through a
// slalom of flags, up a ramp to a deck 7 m high, round it, down the far side and back west across
// the ground to the finish. Each flag can be knocked over (the flags' hit object answers with
// record 77 and its number); passing a gate on the wrong side costs time (zone 4321).
#include <cmath>

#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route_site.h"

namespace worldgen {

namespace {

constexpr uint32_t kFlagRecord = 77, kPenaltyEvent = 4321;

// A flag on a pole: upright, or fallen towards +y, +x, -y or -x (cases 0-4), with its base
// ("K_HFLAG": standing, knocked) and its box in the hit object.
void flag(RouteSite& site, Vec3 foot, int k, std::vector<Block>& hit_boxes) {
    const int pole = material_index("metal"), cloth = material_index(k % 2 ? "light_red" : "truck_lamp");
    std::vector<std::vector<Block>> poses;
    const Vec3 dirs[5] = {{0, 0, 1}, {0, 1, 0.15}, {1, 0, 0.15}, {0, -1, 0.15}, {-1, 0, 0.15}};
    for (const Vec3& dir : dirs) {
        const Vec3 up = normalized(dir) * 1.6, side = normalized(cross(up, {0.3, 0.2, 0.9})) * 0.05;
        Mesh m;
        m.polygon({foot - side, foot + side, foot + side + up, foot - side + up}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, pole);
        m.polygon({foot + side, foot - side, foot - side + up, foot + side + up}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, pole);
        Vec3 flat = cross(up, {0, 0, 1});
        if (length(flat) < 1e-6) flat = {1, 0, 0};
        const Vec3 top = foot + up, cloth_side = normalized(flat) * 0.5;
        m.polygon({top, top - up * 0.3, top - up * 0.3 + cloth_side, top + cloth_side}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, cloth);
        m.polygon({top + cloth_side, top - up * 0.3 + cloth_side, top - up * 0.3, top}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, cloth);
        poses.push_back({static_object_block("", {&m})});
    }
    site.add_room_node(foot, case_block(course_flag_name(k), {foot, 2.0}, 0, poses));
    std::vector<std::vector<Block>> bases;
    for (const char* material : {"concrete", "dirt"}) {
        Mesh base;
        base.polygon({foot + Vec3{-0.3, -0.3, 0.02}, foot + Vec3{0.3, -0.3, 0.02}, foot + Vec3{0.3, 0.3, 0.02},
                      foot + Vec3{-0.3, 0.3, 0.02}},
                     {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, material_index(material));
        bases.push_back({static_object_block("", {&base})});
    }
    site.add_room_node(foot, case_block(course_flag_base_name(k), {foot, 0.5}, 0, bases));
    // The box the truck's query meets: four upright faces round the pole, facing out.
    std::vector<CollisionFace> faces;
    const double r = 0.25, h = 1.6;
    const Vec3 c[4] = {foot + Vec3{-r, -r, 0}, foot + Vec3{r, -r, 0}, foot + Vec3{r, r, 0}, foot + Vec3{-r, r, 0}};
    for (int i = 0; i < 4; ++i) {
        const Vec3 a = c[i], b = c[(i + 1) % 4];
        faces.push_back({{a, b, b + Vec3{0, 0, h}, a + Vec3{0, 0, h}}});
    }
    hit_boxes.push_back(face_event_block("", kFlagRecord, static_cast<uint32_t>(k), {}, faces));
}

// The slalom's gates along the run north and the flags round the deck; the hit object holding
// every flag's box; and a penalty zone beside each gate, on the side it must not be passed.
void flags(RouteSite& site) {
    const auto& st = site.track_.stations();
    std::vector<Block> hit_boxes;
    std::vector<Vec3> feet;
    int k = 0;
    const size_t start = site.track_.start_index();
    for (int gate = 0; gate < 6; ++gate) {
        const Station& s = st[start + 3 + static_cast<size_t>(gate) * 2];
        const double side = gate % 2 == 0 ? 1.0 : -1.0;
        const Vec3 foot = s.at(side * 2.5);
        feet.push_back(foot);
        flag(site, foot, ++k, hit_boxes);
        site.add_room_node(foot, zone_block("", {s.at(side * 5.5), 2.5}, kPenaltyEvent, static_cast<uint32_t>(k)));
    }
    // Flags along the course's edges further on.
    for (size_t i = start + 20; i + 4 < st.size() && k < kMostFlags; i += 4) {
        const Vec3 foot = st[i].at((k % 2 == 0 ? 1.0 : -1.0) * (road::kHalfWidth + 0.8));
        feet.push_back(foot);
        flag(site, foot, ++k, hit_boxes);
    }
    Sphere all = bounds_of(feet);
    all.radius += 3.0;
    site.top_nodes_.push_back(static_group_block("hit_flags_object", all, "", hit_boxes));
}

void dress_trial(RouteSite& site) {
    flags(site);
    site.build_buildings({4, 0, 90, 0});
    site.build_trees({8, road::kCorridor + 20, 1e9, 0}, 70);
    site.build_distant_trees(80);
    site.build_trash(6);
    site.build_hinged(110);
}

}  // namespace

RoutePlan trial_plan() {
    RoutePlan plan;
    plan.folder = "trial";
    // North through the slalom, up the ramp to the deck at 7 m, round it, down the far side,
    // west across the ground to the finish, on to the depot.
    plan.track.control = {
        {0, -330, 0},  {0, -230, 0}, {0, -130, 0},   {0, -24, 0},   {0, 8, 0},    {0, 36, 0.1},  {0, 61, 3.5},
        {3, 84, 7},    {16, 104, 7}, {34, 112, 7},   {50, 103, 7},  {54, 85, 6.8}, {56, 62, 5.6}, {55, 44, 3.6},
        {50, 24, 1.5}, {38, 8, 0.3}, {18, 2, 0},     {0, 0, 0},     {-16, 0, 0},  {-40, 2, 0},   {-70, 8, 0},
        {-95, 14, 0},
    };
    plan.track.closed = false;
    plan.track.max_bank_degrees = 2.0;
    plan.track.max_grade = 0.2;
    plan.track.min_turn_radius = 14.0;
    plan.track.start = {0, -24, 0};
    plan.terrain.map = {-112, -24, 82, 116};
    plan.terrain.margin = 200.0;
    plan.terrain.relief = 2.0;
    plan.terrain.base = 0.0;
    plan.terrain.hills = 2;
    plan.terrain.rim_height = 25.0;
    plan.white_flag = {0, -24, 0};
    plan.red_flag = {-16, 0, 0};
    plan.cameras = {
        {{0, 33, 0}, {11, 50, 4}, "room_01", "room_01"},
        {{0, 83, 7}, {-11, 105, 8}, "room_03", "room_03"},
        {{35, 116, 7}, {48, 121, 9}, "room_05", "room_05"},
        {{40, 52, 6}, {38, 39, 1}, "room_08", "room_08"},
    };
    for (const TrackCamera& camera : plan.cameras)
        plan.terrain.pads.push_back({camera.position - Vec3{0, 0, 1.5}, 10.0, true});
    plan.room_digits[0] = 2;
    plan.room_digits[1] = 2;
    plan.room_length = 60.0;
    // The finish room lies west of the start line: the grid's first slot stays outside it.
    plan.finish_seed = {-32, 6, 0};
    plan.grid_seed = {0, -40, 0};
    plan.checkpoints = {0.47, 0.5, 0.53, 0.57, 0.61, 0.66, 0.71, 0.76, 0.8};
    plan.checkpoint_radius = 8.0;
    plan.depot_past_finish = 2;  // inside the finish room
    plan.depot_side = -1.0;
    // The whole ground is open: no road walls anywhere on it.
    plan.zones.push_back({{-15, 46, 0}, 110.0, kOpenGroundEvent, 0});
    plan.ambience.fog_start = 500.0;
    plan.ambience.fog_end = kDayViewDistance;
    plan.dress = dress_trial;
    return plan;
}

}  // namespace worldgen
