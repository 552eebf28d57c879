// The country route: from the map's north-west corner east over rolling farmland past two
// villages, round the eastern hills, back west through a valley, over a gravel stretch and a ford
// below the water line, to the finish by the third village.
#include <algorithm>
#include <cmath>

#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route_site.h"

namespace worldgen {

namespace {

// Village houses along both sides of the road about a station.
void village(RouteSite& site, double share, int houses, uint64_t salt) {
    const auto& st = site.track_.stations();
    const size_t centre = static_cast<size_t>(share * static_cast<double>(st.size()));
    Random random(site.seed_ + 800 + salt);
    const int walls[3] = {material_index("facade"), material_index("facade_brick"), material_index("brick")};
    int placed = 0;
    for (int attempt = 0; attempt < 40 * houses && placed < houses; ++attempt) {
        const Station& s = st[site.track_.step(centre, random.between(-25, 25))];
        const double side = random.unit() < 0.5 ? -1.0 : 1.0;
        const double half_len = random.range(4, 7), half_depth = random.range(3.5, 5.5);
        const Vec3 c = s.centre + s.right * (side * random.range(road::kCorridor + 14, road::kCorridor + 30));
        const double radius = std::hypot(half_len, half_depth);
        if (!site.clear(c, radius + 3, road::kCorridor + 8)) continue;
        const std::vector<Vec3> fp = site.footprint(c, s.forward, half_len, half_depth);
        const auto [lo, hi] = site.ground_span(fp);
        if (hi - lo > 3.0) continue;
        site.box(fp, lo - 1.0, hi + random.range(4, 7), walls[random.between(0, 2)], material_index("roof"),
                 site.chunk_of(c), true);
        site.obstacles_.push_back({c, radius});
        ++placed;
    }
    site.summary_.buildings += placed;
}

// Fields of ripening crops laid over the land in broad rectangles away from the road.
void fields(RouteSite& site, int count) {
    Random random(site.seed_ + 850);
    const WorldBounds& b = site.terrain_.bounds();
    const int crop = material_index("field");
    for (int placed = 0, attempt = 0; attempt < 30 * count && placed < count; ++attempt) {
        const Vec3 c{random.range(b.x0 + 300, b.x1 - 300), random.range(b.y0 + 300, b.y1 - 300), 0};
        const double half = random.range(40, 80);
        if (!site.clear(c, half * 1.42, road::kCorridor + 30)) continue;
        // The field in tiles that follow the ground, a little above it.
        const double turn = random.range(0, kPi);
        const Vec3 u{std::cos(turn), std::sin(turn), 0}, v{-std::sin(turn), std::cos(turn), 0};
        const int tiles = 6;
        for (int i = 0; i < tiles; ++i)
            for (int j = 0; j < tiles; ++j) {
                auto at = [&](int a, int k) {
                    Vec3 p = c + u * (half * (2.0 * a / tiles - 1)) + v * (half * (2.0 * k / tiles - 1));
                    p.z = site.terrain_.height(p.x, p.y) + 0.08;
                    return p;
                };
                const Vec3 q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                const TexCoord uv[4] = {{q[0].x / 10, q[0].y / 10}, {q[1].x / 10, q[1].y / 10},
                                        {q[2].x / 10, q[2].y / 10}, {q[3].x / 10, q[3].y / 10}};
                site.band(q, uv, crop, surface::kRough);
            }
        site.obstacles_.push_back({c, half * 1.42});
        ++placed;
    }
}

// The river the road fords: its water over the bed the land sinks into.
constexpr double kRiverLevel = -0.2;
const TerrainPlan::Channel kFordedRiver{{1990, 1100, 0}, {2470, 1780, 0}, 16.0, -2.5};

void forded_river(RouteSite& site) {
    const Vec3 along = normalized(kFordedRiver.b - kFordedRiver.a), across{-along.y, along.x, 0};
    const double half = kFordedRiver.width * 1.2;
    const int pieces = 12;
    for (int i = 0; i < pieces; ++i) {
        const Vec3 p = lerp(kFordedRiver.a, kFordedRiver.b, static_cast<double>(i) / pieces);
        const Vec3 q = lerp(kFordedRiver.a, kFordedRiver.b, static_cast<double>(i + 1) / pieces);
        const Vec3 z{0, 0, kRiverLevel};
        site.water({p - across * half + z, q - across * half + z, q + across * half + z, p + across * half + z});
    }
    // The water itself is not collided with: the trucks drive on the bed, the road through the
    // ford too. So the ground laid under the water (the road, its kerbs and verges, the river
    // bed) becomes a wading bed, and a truck on it feels the water it stands in.
    const double span = length(kFordedRiver.b - kFordedRiver.a);
    auto under_water = [&](const CollisionFace& face) {
        Vec3 c;
        for (const Vec3& p : face.points) c = c + p;
        c = c * (1.0 / static_cast<double>(face.points.size()));
        const Vec3 d = c - kFordedRiver.a;
        const double t = dot(d, along);
        return c.z < kRiverLevel && t >= 0 && t <= span && std::fabs(dot(d, across)) <= half;
    };
    for (RoomCollision& room : site.collision_) {
        std::vector<CollisionFace> bed;
        for (auto& [type, faces] : room.ground) {
            if (type == surface::kWading) continue;
            const auto wet = std::stable_partition(faces.begin(), faces.end(),
                                                   [&](const CollisionFace& f) { return !under_water(f); });
            bed.insert(bed.end(), wet, faces.end());
            faces.erase(wet, faces.end());
        }
        if (!bed.empty()) {
            auto& wading = room.ground[surface::kWading];
            wading.insert(wading.end(), bed.begin(), bed.end());
        }
    }
}

void dress_country(RouteSite& site) {
    forded_river(site);
    village(site, 0.06, 7, 1);
    village(site, 0.3, 9, 2);
    village(site, 0.93, 8, 3);
    fields(site, 14);
    site.build_buildings({10, 0, 160, 0});
    site.build_trees({26, road::kCorridor + 30, 1e9, 0}, 320);
    site.build_distant_trees(240);
    site.build_trash(12);
    site.build_hinged(110);
}

}  // namespace

RoutePlan country_plan() {
    RoutePlan plan;
    plan.folder = "count";
    // Heights follow the track cameras' triggers: the road climbs to 35 m by the first, dips to
    // 20 m, climbs to 40 m in the east, runs down the valley and crosses the ford below 0.
    plan.track.control = {
        {1560, 2250, 30}, {1680, 2250, 30}, {1780, 2250, 30}, {1875, 2250, 30}, {1970, 2250, 30.5},
        {2060, 2235, 31},
        {2150, 2180, 32}, {2330, 2080, 33}, {2480, 2020, 34}, {2600, 2005, 34.5}, {2800, 2010, 33},
        {3050, 2040, 28}, {3300, 2030, 23}, {3550, 1990, 20}, {3750, 1980, 19}, {3900, 1994, 19.5},
        {4100, 2020, 24}, {4300, 2060, 30}, {4480, 2030, 36}, {4625, 2005, 39}, {4690, 1930, 39},
        {4660, 1820, 36}, {4520, 1710, 31}, {4300, 1650, 27}, {4050, 1630, 25}, {3825, 1630, 24.5},
        {3600, 1560, 22}, {3380, 1450, 18}, {3150, 1350, 14}, {2900, 1300, 11}, {2625, 1295, 9.5},
        {2450, 1320, 6}, {2320, 1380, 1}, {2230, 1440, -0.6}, {2150, 1500, 1}, {2060, 1560, 3},
        {2000, 1610, 4}, {1960, 1700, 4}, {1940, 1800, 4}, {1930, 1900, 4},
    };
    plan.track.closed = false;
    plan.track.start = {1875, 2250, 0};
    plan.terrain.map = {1875, 1125, 4750, 2250};
    plan.terrain.margin = 260.0;
    plan.terrain.relief = 18.0;
    plan.terrain.base = 20.0;
    plan.terrain.hills = 10;
    plan.white_flag = {1875, 2250, 0};
    plan.red_flag = {2000, 1600, 0};
    plan.cameras = {
        {{2600, 2000, 35}, {2675, 2025, 29}, "room_018", "room_018"},
        {{3900, 2000, 20}, {3965, 2025, 18}, "room_254", "room_254"},
        {{4625, 2000, 40}, {4700, 1950, 45}, "room_043", "room_043"},
        {{3825, 1625, 25}, {3750, 1580, 7}, "room_065", "room_065"},
        {{2625, 1290, 10}, {2635, 1415, 18}, "room_085", "room_085"},
    };
    for (const TrackCamera& camera : plan.cameras)
        plan.terrain.pads.push_back({camera.position - Vec3{0, 0, 1.5}, 10.0, true});
    plan.room_digits[0] = 3;
    plan.room_digits[1] = 3;
    plan.room_length = 320.0;
    plan.finish_seed = {2010, 1590, 0};
    plan.grid_seed = {1760, 2250, 0};
    plan.depot_past_finish = 20;
    plan.depot_side = 1.0;
    plan.terrain.channels.push_back(kFordedRiver);
    plan.gravel.push_back({690, 790});
    plan.ambience.fog_start = 300.0;
    plan.ambience.fog_end = kDayViewDistance;
    plan.dress = dress_country;
    return plan;
}

}  // namespace worldgen
