// The route builder: a place's plan laid out on its building site in a fixed order.
#include "tools/worldgen/routes/route.h"

#include "tools/worldgen/routes/effect_nodes.h"
#include "tools/worldgen/routes/route_site.h"

namespace worldgen {

// Lays the place out once, in the constructor; emit and the accessors then forward to that one
// RouteSite. The steps share its state, so their order matters: the gantry, for one, already looks
// up track stations, rooms and ground heights.
Route::Route(const RoutePlan& plan, uint64_t seed) : site_(std::make_unique<RouteSite>(plan, seed)) {
    site_->plan_rooms();
    site_->build_terrain();
    site_->build_ribbon();
    site_->build_fences();
    site_->build_edge_wall();
    site_->build_start_gantry();
    // Optional: calling an empty std::function would throw.
    if (plan.dress) plan.dress(*site_);
    build_effect_nodes(*site_);
    site_->build_checkpoints();
    site_->build_depot();
    site_->build_zones();
    site_->build_recovery_points();
}

// Defined here because destroying the unique_ptr needs RouteSite complete, and route.h only
// declares it.
Route::~Route() = default;

void Route::emit(SceneFile& scene, const SceneVariant& variant, std::vector<WorldPart>* parts) const {
    site_->emit(scene, variant, parts);
}

const RoutePlan& Route::plan() const { return site_->plan_; }
// The reference lasts no longer than this Route, which owns the site.
const Track& Route::track() const { return site_->track_; }
const RoomCells& Route::rooms() const { return site_->cells_; }
const RouteSummary& Route::summary() const { return site_->summary_; }
std::string Route::room_name(int room, const SceneVariant& variant) const { return site_->room_name(room, variant); }
std::string Route::part_module(int room, const SceneVariant& variant) const {
    return site_->part_module(room, variant);
}
bool Route::in_world_part(int room) const { return site_->in_world_part(room); }

}  // namespace worldgen
