// The circuit's layout: a loop inside the race map's rectangle that passes the five fixed TV
// cameras, a start straight of more than 200 m ending at the start flag, the finish room just
// past the start line, the pit building beside the grid with its lane (a fork of the road
// network) and a barrier in the first bend's run-off.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/worldgen/routes/places.h"
#include "tools/worldgen/routes/route_site.h"

namespace worldgen {

namespace {

// Garages beside the grid, their doors facing the road over a concrete apron, with lamps along
// their front. The pits stand wholly in the grid's room.
void build_pits(RouteSite& site) {
    const auto& st = site.track_.stations();
    const size_t start = site.track_.start_index();
    const size_t first = site.track_.step(start, -30), last = site.track_.step(start, -8);
    const Station& mid = st[site.track_.step(start, -19)];
    const double half_len = 0.5 * static_cast<double>((last + st.size() - first) % st.size()) * site.step_;
    const Vec3 pit_centre = mid.centre + mid.right * 31.0;
    const std::vector<Vec3> fp = site.footprint(pit_centre, mid.forward, half_len, 6.5);
    const int room = site.cells_.room_of(pit_centre.x, pit_centre.y);
    for (const Vec3& p : fp)
        if (site.cells_.room_of(p.x, p.y) != room) throw std::logic_error("the pits cross a room border");
    const double ground = site.terrain_.height(pit_centre.x, pit_centre.y);
    ChunkMeshes& c = site.chunk_of(pit_centre);
    // Footprint order: back-left, back-right, front-right, front-left in the road's frame;
    // the side facing the road (left in the frame) gets the garage doors. A mesh's faces are
    // drawn from the last to the first, so the doors go in before the walls they stand on.
    const Vec3 d0 = fp[3], d1 = fp[0];
    const int garage = material_index("garage");
    for (int k = 0; k < 6; ++k) {
        const Vec3 lift{0, 0, ground}, nudge = mid.right * -0.05;
        const Vec3 p = lerp(d0, d1, (k + 0.1) / 6.0) + nudge + lift, q = lerp(d0, d1, (k + 0.9) / 6.0) + nudge + lift;
        c.objects.polygon({p, q, q + Vec3{0, 0, 5.0}, p + Vec3{0, 0, 5.0}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, garage);
    }
    site.box(fp, ground - 1.0, ground + 6.0, material_index("concrete"), material_index("roof"), c, true);
    site.obstacles_.push_back({pit_centre, half_len + 6.5});
    for (double t : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}) {
        Vec3 foot = lerp(d0, d1, t) - mid.right * 2.5;
        foot.z = site.terrain_.height(foot.x, foot.y);
        site.lamp_post(foot, 7.5);
    }
    site.summary_.buildings += 1;
}

// A barrier of guard rail across the run-off beyond the first bend: a truck that misses the
// bend at the end of the start straight runs into it head on instead of into the fields.
void build_runoff_barrier(RouteSite& site) {
    const Vec3 centre = kRunoffBarrier;
    const std::vector<Vec3> fp = site.footprint(centre, {0, 1, 0}, kRunoffBarrierHalfLength, 0.3);
    for (const Vec3& p : fp) {
        double distance = 0;
        site.track_.nearest(p.x, p.y, &distance);
        if (distance < road::kCorridor + 4.0) throw std::logic_error("the run-off barrier stands on the road");
        if (site.cells_.room_of(p.x, p.y) != site.cells_.room_of(centre.x, centre.y))
            throw std::logic_error("the run-off barrier crosses a room border");
    }
    const auto [low, high] = site.ground_span(fp);
    site.box(fp, low - 0.5, high + kFenceHeight, material_index("rail"), material_index("concrete"), site.chunk_of(centre),
             true, 12.0);
    site.obstacles_.push_back({centre, kRunoffBarrierHalfLength + 2.0});
}

// The pit lane: a fork of the road network along the pits' apron, leaving the road before the
// pits and joining it again before the start line, for the computer trucks to choose.
void build_pit_lane(RouteSite& site) {
    const auto& st = site.track_.stations();
    const size_t start = site.track_.start_index();
    constexpr long from = -26, to = -3;
    constexpr double out = 14.0, ramp = 4.0;  // metres off the centreline; stations to get there
    std::vector<Vec3> keys;
    for (long k = from; k <= to; ++k) {
        const Station& s = st[site.track_.step(start, k)];
        const double off = out * std::min({1.0, (k - from) / ramp, (to - k) / ramp});
        Vec3 p = s.centre + s.right * off;
        // The ends are the road's own key points; between them the lane lies on the apron.
        p.z = (k == from || k == to) ? s.centre.z : std::max(site.terrain_.height(p.x, p.y), s.centre.z - road::kShoulderDrop);
        keys.push_back(p + Vec3{0, 0, 0.5});
        if (site.cells_.room_of(p.x, p.y) != site.cells_.room_of(keys.front().x, keys.front().y))
            throw std::logic_error("the pit lane crosses a room border");
    }
    site.junctions_.push_back(site.track_.step(start, from));
    site.junctions_.push_back(site.track_.step(start, to));
    site.branches_.push_back({keys, 0, 0});
}

// Show pieces just past the start line, beyond the verges and in sight of the grid: on the left a
// screen over a chrome board; on the right a beacon on a mast (the mast one batch for a device)
// and a pennant on a pole that turns to face the viewer.
void build_show_pieces(RouteSite& site) {
    const Vec3 forward = site.summary_.start_forward, right{forward.y, -forward.x, 0};
    // The start pose stands in the left lane.
    const Vec3 centre = site.summary_.start_position + right * 3.5;
    auto ground = [&](Vec3 p) { return Vec3{p.x, p.y, site.terrain_.height(p.x, p.y)}; };
    const std::vector<std::pair<double, double>> square = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // Faces toward the grid: counter-clockwise seen from behind the line.
    auto board = [&](Mesh& mesh, Vec3 centre, double half_width, double height, int material) {
        const Vec3 r = right * half_width, up{0, 0, height};
        mesh.polygon({centre - r, centre + r, centre + r + up, centre - r + up}, square, material);
    };

    const Vec3 mast_foot = ground(centre + forward * 12.0 + right * 13.0);
    Mesh mast;
    const int metal = material_index("metal");
    const double h = 0.12, top = 5.0;
    const Vec3 corner[4] = {mast_foot + (right + forward) * -h, mast_foot + (right - forward) * h,
                            mast_foot + (right + forward) * h, mast_foot + (forward - right) * h};
    for (int k = 0; k < 4; ++k) {
        const Vec3 a = corner[k], b = corner[(k + 1) % 4], lift{0, 0, top};
        // Triangles, each a corner of the batch's list.
        mast.polygon({a, b, b + lift}, {{0, 1}, {1, 1}, {1, 0}}, metal);
        mast.polygon({a, b + lift, a + lift}, {{0, 1}, {1, 0}, {0, 0}}, metal);
    }
    Mesh beacon{mast.positions, {}};
    board(beacon, mast_foot + Vec3{0, 0, top} - forward * 0.15, 0.7, 1.4, material_index("beacon"));
    site.chunk_of(mast_foot).extra.push_back(static_object_block("", {&beacon}, "", {batch_segment_block("", mast, 0, 2, metal)}));

    const Vec3 pole = ground(centre + forward * 2.0 + right * 12.8);
    Outline pennant;
    pennant.across = {-0.05, 0.05, 0.05, 1.2, 1.2, -0.05};
    pennant.up = {0.0, 0.0, 2.6, 2.9, 3.8, 4.1};
    pennant.uv = {{0.0f, 1.0f}, {0.05f, 1.0f}, {0.05f, 0.3f}, {1.0f, 0.25f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    pennant.material = material_index("banner");
    site.chunk_of(pole).extra.push_back(outline_block("", pole, {pennant}));

    const Vec3 stand = ground(centre + forward * 8.0 - right * 16.0);
    Mesh screen;
    board(screen, stand + Vec3{0, 0, 2.6}, 2.4, 2.6, material_index("screen"));
    board(screen, stand + Vec3{0, 0, 1.2}, 2.4, 1.2, material_index("chrome"));
    ChunkMeshes& c = site.chunk_of(stand);
    for (double side : {-2.2, 2.2})
        site.box(site.footprint(stand + right * side + forward * 0.15, forward, 0.08, 0.08), stand.z - 0.5,
                 stand.z + 5.2, metal, metal, c, false);
    c.extra.push_back(static_object_block("", {&screen}));
    for (Vec3 p : {mast_foot, pole, stand}) site.obstacles_.push_back({p, 3.0});
}

// The first bend's run-off lies level, a little below the kerb on the outside of the bend, out to
// the barrier and beyond, as a circuit's run-off does. Left as the land beside the road lies, it fell
// some 1.6 m down the verge (the bend's banking raises its outside): a truck that ran wide went down
// the slope nose first and stopped at its foot with its rear hull on the slope, where it could be
// driven neither back nor on. Its pads reach from the outer verge to beyond the barrier, and their
// edges blend in over a short distance, clear of the bend's inside.
void level_runoff(const TrackPlan& plan, std::vector<TerrainPlan::Pad>& pads) {
    const Track track(plan);
    double lowest = 1e30;
    for (const Vec3& c : kRunoffPads)
        for (const Station& st : track.stations()) {
            // The bend turns left: its outside is the road's right.
            const Vec3 verge = st.centre + st.right * road::kCorridor;
            if (std::hypot(verge.x - c.x, verge.y - c.y) < kRunoffPadRadius + kRunoffBlend)
                lowest = std::min(lowest, st.at(road::kHalfWidth + road::kKerbWidth).z);
        }
    if (lowest > 1e29) throw std::logic_error("the run-off is not beside the road");
    for (const Vec3& c : kRunoffPads)
        pads.push_back({{c.x, c.y, lowest - kRunoffBelowKerb}, kRunoffPadRadius, false, kRunoffBlend});
}

void dress_circuit(RouteSite& site) {
    build_show_pieces(site);
    build_pits(site);
    build_pit_lane(site);
    build_runoff_barrier(site);
    site.build_buildings({14, 0, 140, 0});
    site.build_trees({18, road::kCorridor + 30, 1e9, 0}, 260);
    site.build_distant_trees(160);
    site.build_trash(10);
    site.build_hinged(110);
}

}  // namespace

RoutePlan circuit_plan() {
    RoutePlan plan;
    plan.folder = "circuit";
    // Counter-clockwise seen from above, run westwards along the start straight (y = 0): past the
    // finish, down the west side, east along the south edge, up the east side, west along the
    // north edge, down through the middle and round the hairpin onto the straight again.
    plan.track.control = {
        {50, 0, 0},       {-50, 0, 0},      {-95, -15, 0.2},  {-108, -70, 0.4},  {-90, -170, 1.5},
        {-20, -250, 2.8}, {100, -280, 3.8}, {235, -282, 4.4}, {380, -265, 4.0},  {465, -200, 3.4},
        {492, -80, 2.9},  {488, 80, 2.5},   {498, 234, 2.5},  {470, 350, 2.9},   {380, 405, 2.0},
        {250, 400, 0.8},  {124, 386, 3.5},  {60, 350, 2.6},   {72, 282, 1.2},    {120, 250, 0.5},
        {200, 205, 0.3},  {310, 170, 0.6},  {390, 110, 0.6},  {405, 40, 0.3},    {370, 0, 0},
        {260, 0, 0},      {150, 0, 0},
    };
    plan.track.closed = true;
    plan.track.start = {50, 0, 0};
    plan.terrain.map = {-125, -300, 515, 440};
    plan.terrain.relief = 8.0;
    plan.terrain.base = 1.0;
    plan.white_flag = {50, 0, 0};
    plan.red_flag = {-50, 0, 0};
    plan.cameras = {
        {{120, 250, 1.7}, {50, 235, 1.7}, "room_003", "room_03"},
        {{124, 374, 4.7}, {200, 368, 1.5}, "room_073", "room_08"},
        {{513, 234, 3.7}, {507, 168, 3.5}, "room_088", "room_23"},
        {{235, -293, 5.6}, {210, -267, 5.6}, "room_095", "room_14"},
        {{-123, -67, 1.6}, {-54, 13, 1.6}, "room_098", "room_17"},
    };
    // The cameras stand on level ground below their lenses.
    for (const TrackCamera& camera : plan.cameras)
        plan.terrain.pads.push_back({camera.position - Vec3{0, 0, 1.5}, 10.0, true});
    level_runoff(plan.track, plan.terrain.pads);
    plan.room_length = 240.0;
    plan.finish_seed = {-45, -8, 0};
    plan.grid_seed = {110, 0, 0};
    plan.aprons = {{-30, 14, 1.0}};
    plan.part_rooms = {6, 9};
    plan.checkpoints = {0.65};
    // The depot's branches leave the road at the finish flag, inside the finish room, so that a
    // truck that has just finished meets them.
    plan.depot_past_finish = 0;
    plan.depot_side = -1.0;
    plan.dress = dress_circuit;
    return plan;
}

}  // namespace worldgen
