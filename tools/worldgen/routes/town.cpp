// The town between races: a ring road round a green with the five race gates on it, the truck
// dealer's showroom of eight pods to the north, the upgrade garage to the south and the market's
// seven cargo stalls to the west, houses and trees round about. The truck starts at the east end
// of the southern side, facing west along it: the gate row lies ahead on the right and the
// garage ahead on the left, a short drive away. Driving into a gate starts its
// race (666 with the race's number), onto a pod, a bay or a stall shows and buys what is there
// (777, 888, 999 with the truck, the upgrade or the goods category).
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route_site.h"
#include "tools/worldgen/textures/texture_painters.h"

namespace worldgen {

namespace {

constexpr double kGround = 1.0;  // the town's level yards lie at this height

// A shop's zone reaches over its whole yard, so that a truck driven onto the yard stands in it;
// the yards lie 20 m apart, so neighbouring zones never meet.
constexpr double kPodZone = 7.0, kBayZone = 7.5, kStallZone = 7.0;

// The start, at the east end of the ring's southern side; the garage's hall beyond the road's
// south verge, its bays in front of it towards the road, the nearest some 60 m from the start.
constexpr double kStartX = 125.0;
constexpr double kGarageHallX = 40.0, kGarageHallY = -50.0;

// The gate row, north of the southern side: the first gate the start sees ahead on the right,
// the others one after another along the road.
constexpr double kFirstGateX = 50.0, kGateSpacing = 50.0, kGateRowY = 34.0;

// A lit panel facing -y (towards the ring road's inside), for the gates' lamps and signs.
Block panel(const std::string& name, Vec3 centre, double half_width, double half_height, const char* material) {
    Mesh m;
    const Vec3 a = centre - Vec3{half_width, 0, half_height}, b = centre + Vec3{half_width, 0, -half_height};
    const Vec3 up{0, 0, 2 * half_height};
    m.polygon({a, b, b + up, a + up}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material_index(material));
    for (MeshFace& f : m.faces) f.brightness = 1.0f;
    return static_object_block(name, {&m});
}

// A name board: one band of the town's board sheets on a quad `2 half_width` wide, its reading
// side facing right x up, in a case node named "english" that the race environment sets to the
// game's language (case 0 the Russian sheet, case 1 the English one).
Block name_board(TownSign row, Vec3 centre, Vec3 right, double half_width, double half_height) {
    const double v0 = static_cast<double>(row) / painters::kTownSignRows, v1 = static_cast<double>(row + 1) / painters::kTownSignRows;
    std::vector<std::vector<Block>> lists;
    for (const char* sheet : {"town_rus", "town_eng"}) {
        Mesh m;
        const Vec3 a = centre - right * half_width - Vec3{0, 0, half_height}, b = centre + right * half_width - Vec3{0, 0, half_height};
        const Vec3 up{0, 0, 2 * half_height};
        m.polygon({a, b, b + up, a + up}, {{0, v1}, {1, v1}, {1, v0}, {0, v0}}, material_index(sheet));
        for (MeshFace& f : m.faces) f.brightness = 1.0f;
        lists.push_back({static_object_block("", {&m})});
    }
    return case_block("english", {centre, std::hypot(half_width, half_height) + 0.1}, 0, lists);
}

// Half the distance between a gate's posts' centres, and a post's half width: the opening a truck
// drives through is 2 (kGatePost - kPostHalf) wide.
constexpr double kGatePost = 5.6, kPostHalf = 0.4;

// A gate's zone, a sphere round the opening's middle at the height of a truck's origin, reaches a
// little past the posts' inner faces, so that a truck crossing anywhere between the posts stands
// in it; one passing outside the posts keeps its half width and the post's between it and the
// sphere.
constexpr double kGateZone = kGatePost - kPostHalf + 0.8;
constexpr double kTruckOrigin = 1.0;  // a truck's origin over the ground it stands on

// A race gate: two posts and a beam across an opening 10 m wide facing the road, the gate's
// state lamp on the beam ("K_..._S": dark, red, yellow, green for states 0 to 3) and its weather
// sign beside it ("K_..._W": sun, rain), and the zone inside the opening.
void race_gate(RouteSite& site, Vec3 at, const char* key, uint32_t race, TownSign name) {
    const int concrete = material_index("concrete"), banner = material_index("banner");
    ChunkMeshes& c = site.chunk_of(at);
    for (double side : {-1.0, 1.0}) {
        const Vec3 post = at + Vec3{side * kGatePost, 0, 0};
        site.box(site.footprint(post, {0, 1, 0}, kPostHalf, kPostHalf), kGround - 0.5, kGround + 6.0, concrete, concrete, c, true);
    }
    site.box(site.footprint(at + Vec3{0, 0, 0}, {1, 0, 0}, 6.0, 0.4), kGround + 6.0, kGround + 7.4, banner, concrete, c, false);
    site.obstacles_.push_back({at, 9.0});
    const Vec3 face = at + Vec3{0, -0.45, kGround + 6.7 - at.z};
    const Sphere around{face, 3.0};
    std::vector<std::vector<Block>> lamps(1);
    for (const char* lamp : {"light_red", "light_yellow", "light_green"}) lamps.push_back({panel("", face, 0.5, 0.5, lamp)});
    c.extra.push_back(case_block(std::string(key) + "_S", around, 3, lamps));
    const Vec3 sign = face + Vec3{3.5, 0, 0};
    c.extra.push_back(case_block(std::string(key) + "_W", {sign, 2.0}, 0,
                                 {{panel("", sign, 0.7, 0.5, "light_yellow")}, {panel("", sign, 0.7, 0.5, "glass_rain")}}));
    site.add_room_node(at, zone_block("", {at + Vec3{0, 0, kGround + kTruckOrigin - at.z}, kGateZone}, kDepotEvent, race));
    // The race's name on a board standing on the beam, read from the road.
    c.extra.push_back(name_board(name, at + Vec3{0, -0.45, kGround + 8.15 - at.z}, {1, 0, 0}, 5.6, 0.7));
}

// The showroom: a concrete yard with eight pods in a row facing the road, a truck shown on
// each; a pod's space places its truck ("space_pod_k", "trk"), and its zone sells it.
void dealer(RouteSite& site) {
    const int concrete = material_index("concrete");
    for (int k = 0; k < 8; ++k) {
        const Vec3 pod{-70.0 + 20.0 * k, 262.0, kGround};
        const Vec3 q[4] = {pod + Vec3{-8, -9, 0.06}, pod + Vec3{8, -9, 0.06}, pod + Vec3{8, 9, 0.06}, pod + Vec3{-8, 9, 0.06}};
        site.band(q, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, concrete, surface::kAsphalt);
        // Facing the road (south): forward is -y.
        const Vec3 right{-1, 0, 0}, forward{0, -1, 0}, up{0, 0, 1};
        site.top_nodes_.push_back(space_block("space_pod_" + std::to_string(k), right, forward, up, pod + Vec3{0, 0, 0.1}));
        site.top_nodes_.push_back(space_block("tr" + std::to_string(k), right, forward, up, pod + Vec3{0, 0, 0.1}));
        site.add_room_node(pod, zone_block("", {pod + Vec3{0, -6, 1.5}, kPodZone}, 777, static_cast<uint32_t>(k)));
        site.obstacles_.push_back({pod, 10.0});
    }
    // The showroom's hall behind the pods.
    const Vec3 hall{0, 290, kGround};
    site.box(site.footprint(hall, {1, 0, 0}, 85, 8), kGround - 1, kGround + 9, material_index("facade"),
             material_index("roof"), site.chunk_of(hall), true);
    // Its name across the front, over the pods, read from the ring road's north side.
    site.chunk_of(hall).extra.push_back(name_board(kSignTrucks, hall + Vec3{0, -8.3, 5.5}, {1, 0, 0}, 16, 2));
    site.obstacles_.push_back({hall, 86});
    ++site.summary_.buildings;
}

// The upgrade garage: seven bays in a row south of the ring's southern side, just ahead of the
// start on the left, each with its zone.
void garage(RouteSite& site) {
    const Vec3 hall{kGarageHallX, kGarageHallY, kGround};
    // The hall in four lengths, each with the piece of the town it stands in, so that a truck
    // anywhere along its front meets its wall.
    for (int part = 0; part < 4; ++part) {
        const Vec3 length = hall + Vec3{-60.0 + 40.0 * part, 0, 0};
        site.box(site.footprint(length, {1, 0, 0}, 20, 8), kGround - 1, kGround + 7, material_index("garage"),
                 material_index("roof"), site.chunk_of(length), true);
    }
    // Its name across the front (facing north), read from the ring road's southern side.
    site.chunk_of(hall).extra.push_back(name_board(kSignUpgrades, hall + Vec3{0, 8.3, 4.0}, {-1, 0, 0}, 16, 2));
    site.obstacles_.push_back({hall, 81});
    ++site.summary_.buildings;
    for (int b = 0; b < 7; ++b) {
        const Vec3 bay{kGarageHallX + 60.0 - 20.0 * b, kGarageHallY + 22.0, kGround};
        const Vec3 q[4] = {bay + Vec3{-8, -8, 0.06}, bay + Vec3{8, -8, 0.06}, bay + Vec3{8, 8, 0.06}, bay + Vec3{-8, 8, 0.06}};
        site.band(q, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, material_index("concrete"), surface::kAsphalt);
        site.add_room_node(bay, zone_block("", {bay + Vec3{0, 0, 1.5}, kBayZone}, 888, static_cast<uint32_t>(b)));
    }
}

// The market: seven stalls along the ring's west side, each a counter with its goods stacked in
// four amounts ("GOOD_k": none to three layers of crates, drums or bales) and its zone.
void market(RouteSite& site) {
    static const char* const kinds[3] = {"crate", "drum", "bale"};
    for (int p = 0; p < 7; ++p) {
        const Vec3 stall{-268, 40.0 + 20.0 * p, kGround};
        ChunkMeshes& c = site.chunk_of(stall);
        site.box(site.footprint(stall + Vec3{-9, 0, 0}, {0, 1, 0}, 7, 1.5), kGround - 0.5, kGround + 3, material_index("brick"),
                 material_index("roof"), c, true);
        const Vec3 q[4] = {stall + Vec3{-7, -8, 0.06}, stall + Vec3{7, -8, 0.06}, stall + Vec3{7, 8, 0.06}, stall + Vec3{-7, 8, 0.06}};
        site.band(q, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, material_index("concrete"), surface::kAsphalt);
        const int goods = material_index(kinds[p % 3]);
        std::vector<std::vector<Block>> levels(1);
        for (int level = 1; level <= 3; ++level) {
            Mesh stack;
            for (int layer = 0; layer < level; ++layer)
                for (int i = 0; i < 3; ++i) {
                    const Vec3 at = stall + Vec3{-6.5, -3.0 + 2.0 * i, kGround + 1.2 * layer - stall.z};
                    const std::vector<Vec3> fp = site.footprint(at, {0, 1, 0}, 0.55, 0.55);
                    for (size_t e = 0; e < 4; ++e) {
                        const Vec3 a = fp[e], b = fp[(e + 1) % 4];
                        stack.polygon({a, b, b + Vec3{0, 0, 1.1}, a + Vec3{0, 0, 1.1}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, goods);
                    }
                    stack.polygon({fp[0] + Vec3{0, 0, 1.1}, fp[1] + Vec3{0, 0, 1.1}, fp[2] + Vec3{0, 0, 1.1}, fp[3] + Vec3{0, 0, 1.1}},
                                  {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, goods);
                }
            levels.push_back({static_object_block("", {&stack})});
        }
        c.extra.push_back(case_block("GOOD_" + std::to_string(p), {stall + Vec3{-6.5, 0, 2}, 5.0}, 0, levels));
        site.add_room_node(stall, zone_block("", {stall + Vec3{0, 0, 1.5}, kStallZone}, 999, static_cast<uint32_t>(p)));
        site.obstacles_.push_back({stall, 11.0});
    }
}

// The market's name on a board behind the middle stalls (facing east, towards the ring road's
// west side), on two posts.
void market_board(RouteSite& site) {
    const Vec3 centre{-284, 100, kGround + 6.0};
    ChunkMeshes& c = site.chunk_of(centre);
    const int metal = material_index("metal");
    for (double side : {-1.0, 1.0}) {
        const Vec3 post{centre.x + 0.3, centre.y + side * 14.0, kGround};
        site.box(site.footprint(post, {0, 1, 0}, 0.2, 0.2), kGround - 0.5, kGround + 8.0, metal, metal, c, true);
        site.obstacles_.push_back({post, 2.0});
    }
    c.extra.push_back(name_board(kSignMarket, centre, {0, 1, 0}, 16, 2));
}

void dress_town(RouteSite& site) {
    struct Gate {
        const char* key;
        uint32_t race;
        TownSign name;
    };
    const Gate gates[5] = {{"K_CIRCT", 10, kSignCircuit}, {"K_TRIAL", 20, kSignTrial}, {"K_NCITY", 30, kSignNight},
                           {"K_COUNT", 40, kSignCountry}, {"K_MOUNT", 50, kSignMountain}};
    for (int g = 0; g < 5; ++g)
        race_gate(site, {kFirstGateX - kGateSpacing * g, kGateRowY, kGround}, gates[g].key, gates[g].race, gates[g].name);
    dealer(site);
    garage(site);
    market(site);
    market_board(site);
    site.build_buildings({16, 0, 160, 0});
    site.build_trees({12, road::kCorridor + 25, 1e9, 0}, 140);
    site.build_distant_trees(80);
}

}  // namespace

RoutePlan town_plan() {
    RoutePlan plan;
    plan.folder = "menu3d";
    // A ring road round the green, run westwards along its southern side from the start at its
    // east end.
    plan.track.control = {
        {150, 0, kGround},   {50, 0, kGround},    {-50, 0, kGround},   {-150, 0, kGround},  {-205, 35, kGround},
        {-215, 110, kGround}, {-190, 190, kGround}, {-100, 225, kGround}, {0, 228, kGround},   {100, 225, kGround},
        {190, 190, kGround},  {215, 110, kGround},  {205, 35, kGround},
    };
    plan.track.closed = true;
    plan.track.start = {kStartX, 0, 0};
    plan.terrain.map = {-320, -120, 340, 330};
    plan.terrain.relief = 1.5;
    plan.terrain.base = kGround;
    plan.terrain.hills = 2;
    plan.terrain.rim_height = 30.0;
    // Level yards under the gates, the showroom, the garage and the market.
    for (int g = 0; g < 5; ++g) plan.terrain.pads.push_back({{kFirstGateX - kGateSpacing * g, kGateRowY, kGround}, 14.0});
    // The green behind the gate row is levelled too, gentle enough for a slow turn on full lock.
    for (double x = -120; x <= 120; x += 60) plan.terrain.pads.push_back({{x, 52, kGround}, 14.0});
    for (double x = -90; x <= 90; x += 30) plan.terrain.pads.push_back({{x, 275, kGround}, 24.0});
    for (double y = 30; y <= 170; y += 28) {
        plan.terrain.pads.push_back({{-272, y, kGround}, 18.0});
        // Level ground east of the ring too, which keeps the hills off the green's east side: a
        // truck turning there on full lock at a walking pace stays on its wheels.
        plan.terrain.pads.push_back({{278, y, kGround}, 20.0});
    }
    for (double x = kGarageHallX - 70; x <= kGarageHallX + 70; x += 28)
        plan.terrain.pads.push_back({{x, kGarageHallY + 10, kGround}, 20.0});
    plan.white_flag = {kStartX, 0, 0};
    plan.red_flag = {-100, 0, 0};
    plan.room_length = 240.0;
    plan.finish_seed = {-100, -8, 0};
    plan.grid_seed = {kStartX + 45, 8, 0};
    plan.depot_past_finish = 8;
    plan.depot_side = -1.0;
    plan.ambience.fog_start = 300.0;
    plan.edge_leaves_world = false;
    plan.dress = dress_town;
    return plan;
}

const std::vector<std::string>& town_sign_names(bool english) {
    // The races by the names the game gives their routes.
    static const std::vector<std::string> kRussian = {"ПОЛИГОН",  "КОЛЬЦО",    "ПОРТОВЫЙ",  "ПРОСЕЛОК",
                                                      "ВЕРХОВЬЕ", "ГРУЗОВИКИ", "УЛУЧШЕНИЯ", "РЫНОК"};
    static const std::vector<std::string> kEnglish = {"TRIAL",    "CIRCUIT", "NIGHT CITY", "COUNTRY",
                                                      "MOUNTAIN", "TRUCKS",  "UPGRADES",   "MARKET"};
    return english ? kEnglish : kRussian;
}

const Place& town_place() {
    static const Place kTown{"menu3d", town_plan};
    return kTown;
}

}  // namespace worldgen
