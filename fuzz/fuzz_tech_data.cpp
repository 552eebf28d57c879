// Fuzzes the trucks' technical-data reader: [CAR] of truck.ini and the .tch file it names, with their geometry;
// then builds a trash box of every loaded row and lets it fall onto a floor. Both texts are given in
// memory, as the start-up hands the loader the files it read.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "collision/trash_box.h"
#include "fuzz/fuzz_common.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/node_room.h"
#include "scene/node_test.h"
#include "scene/test_surface.h"

namespace {

// Without the separator the whole input is the technical data, named by this truck.ini.
constexpr std::string_view kSeparator = "\n%%tch\n";
constexpr std::string_view kDefaultIni = "[CAR]\ntech_number=1\ntch_file=truck.tch\n";

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// What the rest of the game relies on once the tables loaded without a fatal error.
void check_tables() {
    FUZZ_EXPECT(tech_model_count >= 1 && tech_model_count <= kTechModels);
    FUZZ_EXPECT(car_settings.tech_number >= 0 && car_settings.tech_number < tech_model_count);
    FUZZ_EXPECT(trash_box_count >= 0 && trash_box_count <= kTrashBoxes);
    FUZZ_EXPECT(terminated(car_settings.tch_file, sizeof car_settings.tch_file));
    FUZZ_EXPECT(terminated(car_settings.tch_path, sizeof car_settings.tch_path));
    for (int r = 0; r < tech_model_count; ++r) {
        const Carv_Tech& t = carv_tech[r];
        FUZZ_EXPECT(t.mass > 0 && t.rwheel > 0 && t.tach_with_max_power > 0);
        FUZZ_EXPECT(t.I.x > 0 && t.I.y > 0 && t.I.z > 0);
        FUZZ_EXPECT(t.gear_count >= 1 && t.gear_count <= kMaxForwardGears + 1);
        for (int i = 0; i < 4; ++i) FUZZ_EXPECT(t.hmax[i] > t.hmin[i]);
        FUZZ_EXPECT(t.corner_mark_count >= 0 && t.corner_mark_count <= 20);
        FUZZ_EXPECT(t.corner_mark_w_count >= 0 && t.corner_mark_w_count <= 10);
        FUZZ_EXPECT(t.collision_plane_count >= 0 && t.collision_plane_count <= 20);
        FUZZ_EXPECT(t.tv_camera_count >= 0 && t.tv_camera_count <= 5);
        const _VehicleNodes& n = vehicle_nodes[r];
        FUZZ_EXPECT(terminated(n.car_node, sizeof n.car_node) && terminated(n.prefix, sizeof n.prefix));
        FUZZ_EXPECT(terminated(n.panel_mask, sizeof n.panel_mask) && terminated(n.hit_node, sizeof n.hit_node));
        for (int i = 0; i < 4; ++i) {
            FUZZ_EXPECT(terminated(n.wheel_space[i], sizeof n.wheel_space[i]));
            FUZZ_EXPECT(terminated(n.lamps[i], sizeof n.lamps[i]));
            FUZZ_EXPECT(terminated(n.wheel_nodes[i], sizeof n.wheel_nodes[i]));
            FUZZ_EXPECT(terminated(n.gab_nodes[i], sizeof n.gab_nodes[i]));
        }
    }
    for (int k = 0; k < trash_box_count; ++k) {
        const _TrashBoxIni& b = trash_box_ini[k];
        FUZZ_EXPECT(b.mass >= 0);
        FUZZ_EXPECT(b.corner_mark_count >= 0 && b.corner_mark_count <= 20);
        FUZZ_EXPECT(b.collision_plane_count >= 0 && b.collision_plane_count <= 10);
        FUZZ_EXPECT(terminated(b.name, sizeof b.name));
    }
}

// A room whose road is a slab with its top at z = 0.
struct Floor {
    vrNodeRoom room{"room_001"};
    Floor() {
        auto* road = new vrNodeEvent(SHAPE_FACES, "road");
        road->parameters.word0 = 1;
        road->surface.faces = block_faces(T_Vector(-50, -50, -1), T_Vector(50, 50, 0));
        road->surface.count = int32_t(road->surface.faces.size());
        road->surface.index.build(road->surface.faces);
        auto* inner = new vrNodeStGroup("road_001c");
        inner->insertChild(0, road);
        auto* tree = new vrNodeStGroup("road_001");
        tree->insertChild(0, inner);
        tree->collisionProxy = inner;
        room.insertChild(0, tree);
    }
};

// Every loaded row makes a box that falls and lands on the floor without a value that is no number.
void step_boxes() {
    Floor floor;
    _MovingItem::Moving_Reset();
    for (int k = 0; k < trash_box_count; ++k) {
        T_Matrix at;
        at.row[3] = T_Vector(3.0f * float(k % 5), 3.0f * float(k / 5), 1.5f);
        std::unique_ptr<_TrashBox> box(_TrashBox::construct_sender("box", nullptr, &floor.room, at, k));
        FUZZ_EXPECT(box != nullptr);
        box->set_pose(&floor.room, box->body_to_node * at);
        for (int n = 0; n < 12; ++n) {
            box->run();
            FUZZ_EXPECT(finite(box->velocity) && finite(box->angular_velocity));
            for (const T_Vector& r : box->matrix.row) FUZZ_EXPECT(finite(r));
        }
    }
    _MovingItem::Moving_Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Split parts = fuzz::split_at(data, size, kSeparator);
    const platform::ProfileData ini(parts.found ? parts.first : kDefaultIni);
    const platform::ProfileData tch(parts.found ? parts.second : parts.first);
    fuzz::run([&] {
        ResetTechTables();
        LoadGameConfig(ini, tch);
        check_tables();
        const IniSource from(tch, car_settings.tch_path);
        LoadTechGeometry("TECH%d", from);
        LoadTechGeometry("TECH%dL", from);
        check_tables();
        sim_time::set_fixed_step(20);
        step_boxes();
        sim_time::set_fixed_step(0);
    });
    ResetTechTables();
    return 0;
}
