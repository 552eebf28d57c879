// Fuzzes the road network: a scene file's rooms turn their "way" events into paths and link them
// through their doors, then every road query and the look-ahead run at points taken from the input.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scene/formats/byte_reader.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/node_room.h"
#include "scene/roads/room_roads.h"
#include "scene/scene_appl.h"

namespace {

// Points from the input's last 96 bytes (eight points), or a few fixed ones for a short input.
std::vector<T_Vector> points_of(const uint8_t* data, size_t size) {
    std::vector<T_Vector> points = {{0, 0, 0}, {5, -3, 1}, {1e6f, 0, 0}};
    for (size_t at = size >= 96 ? size - 96 : size; at + 12 <= size; at += 12) {
        float v[3];
        std::memcpy(v, data + at, 12);
        points.emplace_back(v[0], v[1], v[2]);
    }
    return points;
}

void query(const RoadList* net, const T_Vector& p) {
    T_Matrix pose;
    pose.row[3] = p;
    double distance;
    int32_t section;
    T_Vector nearest;
    for (uint32_t mask : {0u, 1u, 0xFFFFu}) {
        _Road* path = road_find_nearest(net, pose, distance, section, &nearest, mask, nullptr);
        if (!path) continue;
        for (int32_t s : {section, -1 - section, 0, path->count() - 2}) {
            int32_t in = s;
            road_section_distance(path, pose, in, &nearest);
            T_Vector direction;
            road_direction_at(path, direction, s, pose);
            road_turn_angle(path, pose, s);
            road_slope(path, s);
            double turn = 0, drop = 0, budget = 200;
            road_look_ahead(path, pose, s, turn, drop, budget);
            in = s;
            road_distance_along(path, pose, in);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run([&] {
        {
            vrModule module("fuzz");
            scene_set_owner(&module);
            ByteReader in(data, size);
            const bool loaded = fuzz::survives([&] {
                if (module.loadB3d(in)) scene_resolve();
            });
            scene_set_owner(nullptr);
            if (loaded) {
                run_room_setups(&module);
                const std::vector<T_Vector> points = points_of(data, size);
                module.forEachRoom([&](vrNode* room) {
                    for (const T_Vector& p : points) query(room_road_list(room), p);
                    return 0;
                });
                run_room_teardowns(&module);
            }
        }
        name_registry().purge();
    });
    return 0;
}
