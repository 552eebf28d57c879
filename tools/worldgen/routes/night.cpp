// The night city: a harbour town run at night from the map's southern edge north along the quay
// and its basin, through the old town and east along the waterfront to the finish at the map's
// eastern edge: warehouses and houses with lit windows, street lamps, advertising boards that
// blink, and the moon's place in the sky given zone by zone.
#include <cmath>
#include <cstdio>

#include "tools/worldgen/formats/palette.h"
#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route_site.h"

namespace worldgen {

namespace {

// The basin: a rectangle of water between quays, east of the road's run north.
constexpr PlanRect kBasin{220, 900, 620, 1450};
constexpr double kBasinLevel = -1.2;

void basin(RouteSite& site) {
    const Vec3 z{0, 0, kBasinLevel};
    const int nx = 8, ny = 11;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const double x0 = kBasin.x0 + (kBasin.x1 - kBasin.x0) * i / nx, x1 = kBasin.x0 + (kBasin.x1 - kBasin.x0) * (i + 1) / nx;
            const double y0 = kBasin.y0 + (kBasin.y1 - kBasin.y0) * j / ny, y1 = kBasin.y0 + (kBasin.y1 - kBasin.y0) * (j + 1) / ny;
            site.water({Vec3{x0, y0, 0} + z, Vec3{x1, y0, 0} + z, Vec3{x1, y1, 0} + z, Vec3{x0, y1, 0} + z});
        }
    // The harbour's water heard along the basin's quays.
    for (double y : {kBasin.y0 + 100, (kBasin.y0 + kBasin.y1) / 2, kBasin.y1 - 100}) {
        const Vec3 at{kBasin.x0, y, kBasinLevel + 1.0};
        site.add_room_node(at, point_sound_block("harbour", PointSound{"harbourSound", at, 20.0, 150.0, 0.8, 90}));
    }
    site.obstacles_.push_back({{(kBasin.x0 + kBasin.x1) / 2, (kBasin.y0 + kBasin.y1) / 2, 0},
                               0.5 * std::hypot(kBasin.x1 - kBasin.x0, kBasin.y1 - kBasin.y0)});
}

// Houses and warehouses along the streets, their fronts lit; every few an advertising board on
// its front, a case node of two pictures the race switches in turn ("reklama01".."reklama20").
void town(RouteSite& site) {
    const auto& st = site.track_.stations();
    Random random(site.seed_ + 900);
    const int lit = material_index("facade_night"), roof = material_index("roof");
    const int boards[2] = {material_index("reklama1"), material_index("reklama2")};
    int reklama = 0;
    for (size_t i = 0; i < st.size(); i += 3) {
        if (std::labs(static_cast<long>(i) - static_cast<long>(site.track_.start_index())) < 35) continue;
        for (double side : {-1.0, 1.0}) {
            if (random.unit() < 0.35) continue;
            const Station& s = st[i];
            const double half_len = random.range(6, 11), half_depth = random.range(5, 9), h = random.range(7, 18);
            const Vec3 c = s.centre + s.right * (side * (road::kCorridor + 12 + half_depth + random.range(0, 6)));
            const double radius = std::hypot(half_len, half_depth);
            if (!site.clear(c, radius + 1.5, road::kCorridor + 10)) continue;
            const std::vector<Vec3> fp = site.footprint(c, s.forward, half_len, half_depth);
            const auto [lo, hi] = site.ground_span(fp);
            ChunkMeshes& chunk = site.chunk_of(c);
            const size_t first_face = chunk.objects.faces.size();
            site.box(fp, lo - 1.0, hi + h, lit, roof, chunk, true);
            // The windows glow: the walls keep their full brightness in the dark.
            for (size_t f = first_face; f < chunk.objects.faces.size(); ++f)
                if (chunk.objects.faces[f].material == lit) chunk.objects.faces[f].brightness = 1.0f;
            site.obstacles_.push_back({c, radius});
            ++site.summary_.buildings;
            if (reklama < 20 && random.unit() < 0.3) {
                // On the front facing the road, above the ground floor.
                const Vec3 front = c - s.right * (side * (half_depth + 0.15));
                const Vec3 across = s.forward * 3.0, up{0, 0, 3.0}, base{0, 0, lo + 4.0 - front.z};
                const Vec3 a = front + base - across * side, b = front + base + across * side;
                std::vector<std::vector<Block>> pictures;
                for (int material : boards) {
                    Mesh board;
                    board.polygon({a, b, b + up, a + up}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material);
                    for (MeshFace& f : board.faces) f.brightness = 1.0f;
                    pictures.push_back({static_object_block("", {&board})});
                }
                char name[16];
                std::snprintf(name, sizeof name, "reklama%02d", ++reklama);
                chunk.extra.push_back(case_block(name, bounds_of({a, b, a + up, b + up}), 0, pictures));
            }
        }
    }
}

// Street lamps on alternate sides every 36 m.
void street_lamps(RouteSite& site) {
    const auto& st = site.track_.stations();
    for (size_t i = 0, k = 0; i < st.size(); i += 6, ++k) {
        const Station& s = st[i];
        const double side = k % 2 == 0 ? 1.0 : -1.0;
        Vec3 foot = s.centre + s.right * (side * (road::kCorridor - 0.8));
        foot.z = site.terrain_.height(foot.x, foot.y);
        if (site.cells_.border_distance(foot.x, foot.y) < 2.0) continue;
        site.lamp_post(foot, 8.0);
    }
}

void dress_night(RouteSite& site) {
    basin(site);
    town(site);
    street_lamps(site);
    site.build_trees({10, road::kCorridor + 40, 1e9, 0}, 80);
    site.build_trash(14);
    site.build_hinged(110);
}

}  // namespace

RoutePlan night_plan() {
    RoutePlan plan;
    plan.folder = "night";
    plan.track.control = {
        {0, -440, 1},    {0, -340, 1},    {0, -240, 1},    {0, -150, 1},    {0, -60, 1},     {30, 20, 1},
        {62, 62, 1},     {50, 160, 1.2},  {-40, 300, 1.6}, {-160, 440, 2},  {-228, 600, 2},  {-215, 800, 2.2},
        {-150, 1000, 2}, {-80, 1200, 2},  {-20, 1400, 2},  {40, 1580, 3},   {75, 1690, 4},   {160, 1765, 4},
        {300, 1792, 4},  {495, 1800, 4},  {650, 1815, 4},  {825, 1800, 4},  {866, 1740, 4},  {868, 1640, 4},
        {867, 1570, 4},  {864, 1480, 4},  {860, 1400, 3.5}, {850, 1320, 3},
    };
    plan.track.closed = false;
    plan.track.start = {0, -150, 0};
    plan.terrain.map = {-270, -150, 880, 2000};
    plan.terrain.margin = 200.0;
    plan.terrain.relief = 3.0;
    plan.terrain.base = 1.0;
    plan.terrain.hills = 3;
    plan.terrain.hill_low = 8;
    plan.terrain.hill_high = 20;
    plan.terrain.rim_height = 35.0;
    // The basin's floor, a little below its water, under the whole rectangle.
    for (double x = kBasin.x0 + 50; x <= kBasin.x1 - 50; x += 75)
        for (double y = kBasin.y0 + 50; y <= kBasin.y1 - 50; y += 75)
            plan.terrain.pads.push_back({{x, y, kBasinLevel - 2.5}, 55.0});
    plan.white_flag = {0, -150, 0};
    plan.red_flag = {880, 1570, 0};
    plan.cameras = {
        {{60, 60, 0}, {0, 110, 5}, "room_005", "room_005"},
        {{-240, 600, 0}, {-285, 665, 5}, "room_021", "room_021"},
        {{75, 1700, 5}, {119, 1731, 10}, "room_069", "room_079"},
        {{495, 1805, 5}, {525, 1735, 10}, "room_081", "room_052"},
        {{825, 1800, 5}, {825, 1725, 15}, "room_088", "room_095"},
    };
    for (const TrackCamera& camera : plan.cameras)
        plan.terrain.pads.push_back({camera.position - Vec3{0, 0, 1.5}, 10.0, true});
    plan.room_digits[0] = 3;
    plan.room_digits[1] = 3;
    plan.room_length = 260.0;
    plan.finish_seed = {870, 1565, 0};
    plan.grid_seed = {0, -260, 0};
    plan.depot_past_finish = 18;
    plan.depot_side = 1.0;
    // The moon stands to the south-east at the start and swings west as the road turns.
    for (const auto& [x, y, azimuth] : {std::tuple{0.0, 0.0, 135u}, std::tuple{-200.0, 700.0, 160u},
                                        std::tuple{-50.0, 1300.0, 180u}, std::tuple{400.0, 1790.0, 230u},
                                        std::tuple{860.0, 1600.0, 260u}})
        plan.zones.push_back({{x, y, 2}, 160.0, 3, azimuth});
    plan.ambience = {0.15, 120.0, kNightViewDistance, pal::kSky + 1, true};
    plan.dress = dress_night;
    return plan;
}

}  // namespace worldgen
