// The mountain route: from the foot of the pass down into a gorge, over the river, up hairpins to
// the summit, down the far side to the plateau, back across the gorge and east along the valley
// to the finish; rails where the land falls away, and the river running through four pictures.
#include <cmath>
#include <cstdio>

#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route_site.h"

namespace worldgen {

namespace {

// The river in the gorge, upstream to downstream, and its water's height at each point.
const Vec3 kGorgeRiver[] = {{-260, 180, -10}, {-120, 270, -10.5}, {0, 347, -11}, {90, 430, -11.5},
                       {160, 508, -12}, {260, 600, -12.5}, {400, 700, -13}};

// The river's water as case nodes the race cycles through four phases: eleven groups of four
// stretches ("KS2nn_p"), the spring above ("KS004"), the rapids at the first bridge
// ("KS024_0", "KS024_1") and three pools ("KS900".."KS902"). Each case shows the stretch with
// its ripples a quarter tile further downstream.
Block river_node(const std::string& name, Vec3 a, Vec3 b, double half_width) {
    const Vec3 along = normalized(b - a), across{-along.y, along.x, 0};
    const double len = length(Vec3{b.x - a.x, b.y - a.y, 0});
    std::vector<std::vector<Block>> phases;
    for (int phase = 0; phase < 4; ++phase) {
        Mesh m;
        const double v0 = -0.25 * phase, v1 = v0 + len / 12.0;
        m.polygon({a - across * half_width, b - across * half_width, b + across * half_width, a + across * half_width},
                  {{0, v0}, {0, v1}, {2, v1}, {2, v0}}, material_index("water"));
        phases.push_back({static_object_block("", {&m})});
    }
    return case_block(name, bounds_of({a, b}), 0, phases);
}

void gorge_river(RouteSite& site) {
    std::vector<std::pair<Vec3, Vec3>> stretches;
    const size_t n = std::size(kGorgeRiver);
    // 44 stretches along the whole river, then six more for the named places.
    for (int k = 0; k < 44; ++k) {
        const double t0 = static_cast<double>(k) / 44 * (n - 1), t1 = static_cast<double>(k + 1) / 44 * (n - 1);
        auto at = [&](double t) {
            const size_t i = std::min(static_cast<size_t>(t), n - 2);
            return lerp(kGorgeRiver[i], kGorgeRiver[i + 1], t - static_cast<double>(i));
        };
        stretches.push_back({at(t0), at(t1)});
    }
    for (int k = 0; k < 44; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "KS2%02d_%d", k / 4, k % 4);
        const auto& [a, b] = stretches[static_cast<size_t>(k)];
        site.add_room_node((a + b) * 0.5, river_node(name, a, b, 9.0));
    }
    const Vec3 spring = kGorgeRiver[0] - Vec3{60, 30, -2};
    site.add_room_node(spring, river_node("KS004", spring, kGorgeRiver[0], 5.0));
    site.add_room_node(kGorgeRiver[2], river_node("KS024_0", kGorgeRiver[2] - Vec3{8, 8, -0.2}, kGorgeRiver[2] + Vec3{0, 0, 0.2}, 10.0));
    site.add_room_node(kGorgeRiver[2], river_node("KS024_1", kGorgeRiver[2], kGorgeRiver[2] + Vec3{8, 8, 0.2}, 10.0));
    // The river is heard along its whole run, a sound node at every other bend.
    for (size_t i = 0; i < n; i += 2)
        site.add_room_node(kGorgeRiver[i], point_sound_block("river", PointSound{"riverSound", kGorgeRiver[i] + Vec3{0, 0, 1}, 15.0, 120.0, 0.8, 90}));
    for (int k = 0; k < 3; ++k) {
        const Vec3 at = kGorgeRiver[4 + k] + Vec3{0, 0, 0.1};
        char name[8];
        std::snprintf(name, sizeof name, "KS90%d", k);
        site.add_room_node(at, river_node(name, at - Vec3{10, 0, 0}, at + Vec3{10, 0, 0}, 12.0));
    }
}

void dress_mountain(RouteSite& site) {
    gorge_river(site);
    site.build_trees({30, road::kCorridor + 25, 1e9, 0}, 340);
    site.build_distant_trees(260);
    site.build_buildings({5, 0, 120, 0});
    site.build_trash(8);
    site.build_hinged(110);
}

}  // namespace

RoutePlan mountain_plan() {
    RoutePlan plan;
    plan.folder = "mount";
    plan.track.control = {
        {-100, -260, 2}, {-100, -160, 2},  {-100, -60, 2},   {-100, 40, 2},    {-100, 140, 1.2}, {-80, 220, -1.5},
        {-45, 275, -4.5},
        {0, 347, -7},    {15, 450, -2},    {12, 560, 6},     {0, 660, 14},     {0, 750, 20},     {-45, 860, 25},
        {-150, 960, 31}, {-170, 1040, 35}, {-80, 1070, 39},  {60, 1100, 45},   {95, 1170, 50},   {10, 1240, 55},
        {-110, 1300, 61}, {-120, 1390, 67}, {-30, 1450, 73}, {70, 1535, 82},   {200, 1500, 82},  {350, 1420, 77},
        {500, 1310, 70}, {640, 1160, 61},  {760, 980, 48},   {830, 830, 34},   {800, 700, 22},   {720, 620, 18},
        {600, 545, 16},  {496, 500, 16},   {360, 480, 10},   {250, 470, 4},    {165, 500, 0},    {110, 470, 0},
        {140, 380, 2},   {240, 300, 6},    {420, 250, 10},   {650, 240, 13},   {900, 260, 16},   {1150, 320, 19},
        {1380, 420, 21}, {1560, 490, 22},  {1600, 570, 22},  {1590, 680, 22},
    };
    plan.track.closed = false;
    plan.track.max_grade = 0.1;
    plan.track.start = {-100, 40, 0};
    plan.terrain.map = {-300, 0, 1600, 1500};
    plan.terrain.margin = 240.0;
    plan.terrain.relief = 40.0;
    plan.terrain.base = 30.0;
    plan.terrain.hills = 12;
    plan.terrain.hill_low = 30;
    plan.terrain.hill_high = 80;
    plan.terrain.rim_height = 90.0;
    for (size_t i = 0; i + 1 < std::size(kGorgeRiver); ++i)
        plan.terrain.channels.push_back({kGorgeRiver[i], kGorgeRiver[i + 1], 14.0, kGorgeRiver[i].z - 2.5});
    // The summit's hairpin reaches 40 m past the map's top: the camera there stands beyond it.
    plan.map_slack = 60.0;
    plan.white_flag = {-100, 40, 0};
    plan.red_flag = {1600, 500, 0};
    plan.cameras = {
        {{0, 347, -8}, {-20, 430, -8}, "room_004", "room_004"},
        {{0, 750, 21}, {20, 820, 27}, "room_008", "room_008"},
        {{70, 1550, 85}, {90, 1565, 86}, "room_013", "room_013"},
        {{793, 683, 13}, {768, 678, 11}, "room_021", "room_021"},
        {{496, 496, 16}, {534, 486, 22}, "room_024", "room_024"},
        {{160, 508, -1}, {162, 528, 10}, "room_204", "room_204"},
    };
    for (const TrackCamera& camera : plan.cameras)
        plan.terrain.pads.push_back({camera.position - Vec3{0, 0, 1.5}, 10.0, true});
    plan.room_digits[0] = 3;
    plan.room_digits[1] = 3;
    plan.room_length = 260.0;
    plan.finish_seed = {1605, 495, 0};
    plan.grid_seed = {-100, -80, 0};
    plan.checkpoints = {0.45};
    plan.depot_past_finish = 12;
    plan.depot_side = -1.0;
    // The second sky in the gorge, the first again on the heights.
    for (const Vec3& p : {Vec3{0, 347, 0}, Vec3{160, 508, 0}}) plan.zones.push_back({p, 90.0, 6, 1});
    for (const Vec3& p : {Vec3{0, 750, 20}, Vec3{70, 1530, 80}, Vec3{800, 760, 25}, Vec3{900, 260, 16}})
        plan.zones.push_back({p, 120.0, 6, 0});
    plan.ambience.fog_start = 400.0;
    plan.ambience.fog_end = kDayViewDistance;
    plan.dress = dress_mountain;
    return plan;
}

}  // namespace worldgen
