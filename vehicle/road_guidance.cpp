// The truck's road guidance from the road network of its room: the nearest path, its width and
// the road's direction where the truck stands.
#include "scene/roads/room_roads.h"
#include "vehicle/vehicle_seams.h"

bool road_network_guide(vrNode* room, const T_Vector& position, RoadGuidance& out) {
    RoadList* network = room ? room_road_list(room) : nullptr;
    if (!network) return false;
    T_Matrix pose;
    pose.row[3] = position;
    double distance = 0;
    int32_t section = 0;
    T_Vector searched;
    _Road* path = road_find_nearest(network, pose, distance, section, &searched, 0, nullptr);
    if (!path) path = road_find_nearest(network, pose, distance, section, &searched, 0xFFFF, nullptr);
    // The corridor is measured across the road from the path's own point, not from the truck: from
    // the truck it would follow it off the road and hide every wall within a road's width of it.
    out.origin = searched;
    // Before the start or past the end of the nearest path the truck is off the road's guidance.
    if (!path || section < 0) return false;
    out.half_width = float(path->parameter);
    road_direction_at(path, out.direction, section, pose);
    // A section of no length points nowhere: no side to measure the road's width across.
    return out.direction.length() > 0;
}
