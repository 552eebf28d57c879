// The race rules shared by the computer racers and the referee.
#include "vehicle/racer_rules.h"

#include <cmath>
#include <cstring>

#include "collision/bump_random.h"
#include "physics/car_v.h"
#include "scene/node.h"
#include "scene/node_test.h"
#include "scene/roads/room_roads.h"
#include "vehicle/racer.h"

namespace {

AIVehicle* gCurrentRacer = nullptr;

constexpr uint32_t kBranchTypeLimit = 1024;
constexpr double kForkReach = 30.0;
constexpr uint32_t kZoneOut = 3264;
constexpr float kRouteEndReach = 3.0f;
constexpr float kRouteEndOvershoot = 15.0f;  // how far past a road's end a truck still counts as there

bool in_finish_room(const _Car_V* car) {
    vrNode* room = car && car->space_node ? car->space_node->getRoot() : nullptr;
    return room && room->name() && std::strcmp(room->name(), "room_099") == 0;
}

}  // namespace

int32_t race_last_checkpoint(int32_t mode) {
    if (mode == 401) return 9;
    if (mode == 402 || mode == 405) return 1;
    return 0;
}

int32_t race_lap_count(int32_t mode) { return mode == 402 ? 3 : 1; }

AIVehicle* current_racer() { return gCurrentRacer; }
void set_current_racer(AIVehicle* racer) { gCurrentRacer = racer; }

uint32_t racer_choose_branch(_Road* path) {
    AIVehicle* racer = gCurrentRacer;
    if (!racer) return 0;
    // A finished racer keeps the type of its own road to the depot: no fork choice may take it away.
    // Typed roads come first wherever they are, so until that road's fork is near it keeps to the
    // route's own (untyped) roads instead of heading for its bay across whatever lies between.
    if (path && racer->raceState == 4 && !racer->branchChosen) {
        const T_Vector& p = racer->model->body_matrix.row[3];
        for (const _Road* c = path; c; c = c->nextInChain())
            if (c->typeMask == racer->branchType && c->count() > 0) {
                const T_Vector d = p - c->point(0);
                if (dot(d, d) < kForkReach * kForkReach) racer->branchChosen = 1;
            }
        if (!racer->branchChosen) return 0;
    }
    if (!path || racer->raceState == 4) return racer->branchType;
    _Road* sibling = path->nextInChain();
    if (!sibling || sibling->typeMask > kBranchTypeLimit) {
        racer->branchChosen = 0;
        return racer->branchType;
    }
    if (racer->branchChosen) return racer->branchType;
    if (path->endLinkCount >= 2) {
        const T_Vector& p = racer->model->body_matrix.row[3];
        const T_Vector& last = path->point(path->count() - 1);
        const double reach = std::sqrt(double(dot(p - last, p - last)));
        for (int32_t k = 0; k < path->endLinkCount; ++k) {
            const _Road* next = path->endLinks[k];
            if (next->endLinkCount < 2 && next->startLinkCount > 1 && reach < kForkReach &&
                next->typeMask < kBranchTypeLimit) {
                racer->branchChosen = 1;
                racer->branchType = next->typeMask;
                return racer->branchType;
            }
        }
        return racer->branchType;
    }
    if (path->startLinkCount < 2) return racer->branchType;
    racer->branchChosen = 1;
    if (in_finish_room(racer->model)) return racer->branchType;
    const RacerGame& game = racer_game();
    RoadList* own = game.viewerTruck ? room_road_list(game.viewerTruck->space_node) : nullptr;
    if (!own) return racer->branchType;
    const _Road* chosen = nullptr;
    for (const _Road* c = path; c && !chosen; c = c->nextInChain())
        if (c->typeMask == own->first->typeMask && c->typeMask != 0 && c->typeMask < kBranchTypeLimit) chosen = c;
    if (!chosen) {
        if (bump_random() & 1) chosen = sibling->typeMask >= kBranchTypeLimit ? path : sibling;
        else chosen = path->typeMask > kBranchTypeLimit ? sibling : path;
    }
    racer->branchType = chosen->typeMask;
    return racer->branchType;
}

bool racer_route_ended(const _Road* path, int32_t section, const T_Vector& at) {
    if (!path || path->endLinkCount != 0 || path->count() < 2) return false;
    // Stopping as soon as the last section begins would leave the truck a whole section short of a
    // bay at the road's end.
    const T_Vector d = at - path->point(path->count() - 1);
    if (dot(d, d) < kRouteEndReach * kRouteEndReach) return true;
    // Nearest to an end of the last section, and that end the path's, not the section's start: a
    // finished racer's own bay is found from anywhere (typed paths come first), and from far before
    // it the nearest point is one of the bay's first keys.
    const T_Vector from = path->point(path->count() - 2);
    const T_Vector last = path->point(path->count() - 1) - from;
    return section == -(path->count() - 1) && dot(at - from, last) >= dot(last, last) &&
           dot(d, d) < kRouteEndOvershoot * kRouteEndOvershoot;
}

void racer_zone_callback(const vrEventRecord* record, void* racer) {
    auto* r = static_cast<AIVehicle*>(racer);
    if (!record || !r || record->word0 != kZoneOut) return;
    r->removed = true;
    if (r->record.flags) *r->record.flags |= kRacerRemoved;
}
