// The truck on the generated circuit: bound to its model, standing on the grid, driving, steering
// its wheels, lighting its lamps, and the control modes, simulation detail and load set-up.
#include <cmath>
#include <string>
#include <vector>

#include "truck_world.h"

using namespace truck_test;

namespace {

float forward_of(const Circuit& c, const _Vehicle& v) { return dot(row(v.model_matrix(), 3) - row(c.start, 3), c.start.row[1]); }

}  // namespace

TEST_F(OnCircuit, EveryModelIsBoundToItsNodes) {
    for (int m = 0; m < tech_model_count; ++m) {
        const VehicleNodeRow& r = vehicle_rows[m];
        EXPECT_TRUE(r.bound) << m;
        EXPECT_NE(r.root, nullptr) << m;
        EXPECT_NE(r.collision_key, nullptr) << m;
        EXPECT_NE(r.test_key, nullptr) << m;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NE(r.wheel_spaces[i], nullptr) << m;
            EXPECT_NE(r.wheel_damage_keys[i], nullptr) << m;
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_NE(r.stop_keys[i], nullptr) << m;
            EXPECT_NE(r.back_keys[i], nullptr) << m;
            EXPECT_NE(r.glow_keys[i], nullptr) << m;
        }
        for (const VehicleReflector& e : r.reflectors) EXPECT_NE(e.key, nullptr) << m;
        // The body matrix carries the centre of mass of the technical data.
        expect_near(row(r.body_matrix, 3), row(carv_tech[m].com_matrix, 3));
    }
    truck = circuit->truck(circuit->pose_at(0));
    for (const Deformation& d : truck->damageKeys)
        for (vrNode* n : d.nodes) EXPECT_NE(n, nullptr);
    EXPECT_NE(truck->flameNode, nullptr);
    EXPECT_NE(truck->switchFlame, nullptr);
    EXPECT_EQ(truck->controlMode, 1);
    EXPECT_EQ(truck->priority, 100);
    EXPECT_EQ(_Vehicle::first(), truck);
}

TEST_F(OnCircuit, StandsOnTheGridWithItsWheelsOnTheRoad) {
    truck = circuit->truck(circuit->pose_at(0));
    drive(1.0f, 0, 0, 1.0f);  // held braked on its slot, as the race holds it
    ASSERT_TRUE(finite(row(truck->matrix, 3)));
    EXPECT_EQ(truck->onWheels, 1);
    EXPECT_NEAR(forward_of(*circuit, *truck), 0, 0.5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(truck->carv->ground[i].contact) << i;
        // The drawn wheel's lowest point lies on the road under it.
        const T_Vector centre = point_through(truck->model_matrix(), row(truck->wheelMatrices[i], 3));
        EXPECT_NEAR(centre.z - carv_tech[0].rwheel, truck->carv->ground[i].point.z, 0.12) << i;
    }
    EXPECT_NE(truck->parent, nullptr);  // placed in its room
    // The model follows the body: drawn where the physics model stands.
    expect_near(row(truck->matrix, 3), row(truck->carv->body_matrix, 3), 1e-3f);
}

TEST_F(OnCircuit, DrivesAlongTheRoadAndSteersItsFrontWheels) {
    truck = circuit->truck(circuit->pose_at(0));
    drive(8.0f, 1.0f);
    const float run = forward_of(*circuit, *truck);
    EXPECT_GT(run, 20.0f);
    EXPECT_GT(truck->carv->speed_forward * 3.6f, 20.0f);
    const T_Vector heading = truck->matrix.row[1];
    drive(1.0f, 0.3f, 1.0f);  // left
    EXPECT_GT(cross(heading, truck->matrix.row[1]).z, 0.01f);
    EXPECT_GT(truck->netVars.steering, 20);

    // The wheel matrices of that run: spin about the axle, the front ones steered by steering / 127 x 35 degrees.
    const _NetVehIn& n = truck->netVars;
    const float s = n.steering / 127.0f * 0.6108652f;
    const float af = n.turnFront / 32000.0f * 6.2831853f, ar = n.turnRear / 32000.0f * 6.2831853f;
    T_Matrix rx, rz, rr;
    T_Matrix::rotation_x(rx, af);
    T_Matrix::rotation_z(rz, s);
    T_Matrix::rotation_x(rr, ar);
    const T_Matrix F = rx * rz;
    for (int i = 0; i < 4; ++i) {
        const T_Matrix& want = i < 2 ? F : rr;
        for (int r = 0; r < 3; ++r) expect_near(truck->wheelMatrices[i].row[r], want.row[r], 1e-4f, "wheel " + std::to_string(i));
        const T_Vector rest = row(vehicle_rows[0].wheel_matrices[i], 3);
        EXPECT_NEAR(truck->wheelMatrices[i].row[3].z, rest.z - n.wheelLoad[i] / 255.0f * truck->suspTravel[i], 1e-4);
    }
    // The wheels spin as the truck rolls.
    const uint16_t before = n.turnFront;
    drive(0.1f, 0.3f);
    EXPECT_NE(truck->netVars.turnFront, before);
}

TEST_F(OnCircuit, BrakingAfterARunLightsTheStopLamps) {
    truck = circuit->truck(circuit->pose_at(0));
    drive(4.0f, 1.0f);
    truck->set_model_keys();
    EXPECT_EQ(case_of(vehicle_rows[0].stop_keys[0]), 0);
    drive(0.2f, 0, 0, 1.0f);
    EXPECT_EQ(truck->setup.lamps[LAMP_STOP], 1);
    truck->set_model_keys();
    EXPECT_EQ(case_of(vehicle_rows[0].stop_keys[0]), 1);
    EXPECT_EQ(case_of(vehicle_rows[0].stop_keys[1]), 1);
    // With the back-left corner crumpled only the right lamp brakes; the tail word lights the left dim.
    truck->damageKeys[KEY_BL].set_stage(1);
    truck->setup.lamps[LAMP_TAIL] = 1;
    truck->set_model_keys();
    EXPECT_EQ(case_of(vehicle_rows[0].stop_keys[0]), 2);
    EXPECT_EQ(case_of(vehicle_rows[0].stop_keys[1]), 1);
}

// Each change of gear breathes vapour once from both exhaust pipes (the exhaust point and its
// mirror across the truck), where the model has the truck as it changes; with the model's vapour
// switched off nothing is made and the word waits.
std::vector<T_Vector>& vapour_puffs() {
    static std::vector<T_Vector> puffs;
    return puffs;
}
_Vehicle* g_breathing = nullptr;

TEST_F(OnCircuit, GearChangesBreatheVapourFromBothPipes) {
    truck = circuit->truck(circuit->pose_at(0));
    vapour_puffs().clear();
    g_breathing = truck;
    // Each puff kept in the model's own frame, at the pose the model published with it.
    vehicle_effects().model_vapour = [](vrNode*, const T_Vector& at, float level) {
        EXPECT_EQ(level, 10.0f);
        const T_Matrix W = g_breathing->node_to_body * g_breathing->carv->saved_matrix;
        vapour_puffs().push_back(point_through(carm::inverse(W), at));
    };
    drive(8.0f, 1.0f);
    ASSERT_GT(truck->carv->saved_gear, 1) << "no change of gear to breathe at";
    ASSERT_FALSE(vapour_puffs().empty());
    ASSERT_EQ(vapour_puffs().size() % 2, 0u);
    EXPECT_EQ(truck->carv->saved_vapour, 0);  // taken
    const T_Vector pipe = carv_tech[truck->techIndex].SmokePosition;
    for (size_t i = 0; i < vapour_puffs().size(); i += 2) {
        EXPECT_NEAR((vapour_puffs()[i] - pipe).length(), 0.0f, 1e-3f) << i;
        EXPECT_NEAR((vapour_puffs()[i + 1] - T_Vector(-pipe.x, pipe.y, pipe.z)).length(), 0.0f, 1e-3f) << i;
    }

    truck->setup.modelFlags &= ~MODEL_VAPOUR;
    const size_t made = vapour_puffs().size();
    int changes = 0;
    for (int n = 0; n < 400 && !changes; ++n) {
        const int32_t gear = truck->carv->saved_gear;
        drive(0.02f, n < 100 ? 0.0f : 1.0f, 0, n < 100 ? 1.0f : 0.0f);
        changes += truck->carv->saved_gear != gear;
    }
    ASSERT_GT(changes, 0);
    EXPECT_EQ(vapour_puffs().size(), made);
    EXPECT_EQ(truck->carv->saved_vapour, 1);
}

// The truck smokes while its model's exhaust word is set: a puff of the model's puff length from the
// frame the throttle opens, from the pipe where the truck stands and in the room that holds it, then
// clean while the throttle holds the gear; a throttle reopened puffs again, a model without exhaust not at all.
_Vehicle* g_smoking = nullptr;
int g_smokes = 0;

TEST_F(OnCircuit, ExhaustSmokesForAMomentAsTheThrottleOpens) {
    truck = circuit->truck(circuit->pose_at(0));
    g_smoking = truck;
    g_smokes = 0;
    vehicle_effects().exhaust_smoke = [](vrNode* room, const T_Vector& at, const T_Vector& direction, float level) {
        const Carv_Tech& tech = carv_tech[g_smoking->techIndex];
        const T_Matrix W = g_smoking->model_matrix();
        expect_near(at, exhaust_pipe(tech, W, 0), 1e-4f);
        expect_near(direction, carm::turn(W, tech.SmokeDirection), 1e-4f);
        EXPECT_EQ(room, g_smoking->room_holding(at));
        EXPECT_NE(room, nullptr);
        EXPECT_EQ(level, 10.0f);
        ++g_smokes;
    };
    drive(kStartDelay + 0.1f, 0, 0, 1.0f);  // held braked past the model's start
    EXPECT_EQ(g_smokes, 0) << "smoke with the throttle shut";

    // Frames at a pedal, one character each: what the truck smoked ('#' a frame with smoke, '.' one
    // without), and what its puffs promise: smoke for the puff's length from the frame the model's
    // throttle opens wide and from each change of gear under it (the first gear goes in a moment
    // after). Without the non-skid equipment the model's throttle follows the pedal.
    truck->setup.equipment.non_skid = 0;
    const int puff = int(std::ceil(ExhaustPuff::kSeconds / 0.02f));
    struct Seen {
        std::string smoked, promised;
    };
    auto frames = [&](int n, float pedal) {
        Seen seen;
        int32_t gear = truck->carv->saved_gear;
        bool open = truck->carv->throttle > ExhaustPuff::kOpen;
        int left = 0;
        for (int i = 0; i < n; ++i) {
            const int before = g_smokes;
            drive(0.02f, pedal);
            const bool now_open = truck->carv->throttle > ExhaustPuff::kOpen;
            if (now_open && (!open || truck->carv->saved_gear != gear)) left = puff;
            if (!now_open) left = 0;
            open = now_open;
            gear = truck->carv->saved_gear;
            seen.smoked += g_smokes > before ? '#' : '.';
            seen.promised += left-- > 0 ? '#' : '.';
        }
        return seen;
    };
    Seen opened = frames(50, 1.0f);
    EXPECT_EQ(opened.smoked, opened.promised);
    EXPECT_EQ(opened.smoked.find('#'), 0u) << "no smoke as the throttle opened";
    EXPECT_EQ(opened.smoked.back(), '.') << "smoking while the open throttle holds its gear";
    EXPECT_EQ(frames(10, 0.0f).smoked, std::string(10, '.'));
    Seen reopened = frames(10, 1.0f);
    EXPECT_EQ(reopened.smoked, reopened.promised);
    EXPECT_EQ(reopened.smoked.find('#'), 0u) << "no puff as the throttle reopened";

    truck->setup.modelFlags &= ~MODEL_EXHAUST;
    frames(10, 0.0f);
    EXPECT_EQ(frames(10, 1.0f).smoked, std::string(10, '.')) << "smoke from a model without exhaust";
}

TEST_F(OnCircuit, ControlModesHandTheTruckBetweenModelAndScene) {
    truck = circuit->truck(circuit->pose_at(0));
    truck->carv->set_mode(3);
    truck->set_control_mode(0);
    EXPECT_EQ(truck->controlMode, 0);
    EXPECT_EQ(truck->carv->HIFI, 3);  // mode 0 leaves the model alone
    truck->set_control_mode(1);
    EXPECT_EQ(truck->controlMode, 1);
    truck->set_control_mode(2);
    EXPECT_EQ(truck->controlMode, 2);
    EXPECT_EQ(truck->carv->HIFI, 0);  // leaving mode 1 resets the model's mode
    truck->setup.deferred_control = 1;
    truck->box_mode = MOVE_BOX_AS_BALL;
    truck->set_control_mode(1);
    EXPECT_EQ(truck->controlMode, 2);  // held back until the box runs at detail 3
    truck->box_mode = MOVE_BOX_AS_BOX;
    truck->set_control_mode(1);
    EXPECT_EQ(truck->controlMode, 1);
    EXPECT_EQ(truck->setup.deferred_control, 0);
    truck->set_control_mode(7);
    EXPECT_EQ(truck->controlMode, 1);
}

TEST_F(OnCircuit, SimulationDetailFollowsTheDistanceToTheViewedTruck) {
    truck = circuit->truck(circuit->pose_at(0));  // the viewed one
    struct Case {
        float ahead, right;
        int mode, detail;
    };
    const Case cases[] = {{25, 0, 3, 3}, {40, 0, 1, 3}, {-25, 0, 1, 3}, {-40, 0, 1, 2}, {0, 40, 1, 2}};
    for (const Case& c : cases) {
        std::unique_ptr<_Vehicle> other(circuit->truck(circuit->pose_at(c.ahead, c.right), 1, false));
        other->rebuild_neighbours();
        other->box_mode = MOVE_BOX_AS_BOX;
        sim_time::tick();
        other->make_new_Pos();
        EXPECT_EQ(other->carv->HIFI, c.mode) << c.ahead << " " << c.right;
        EXPECT_EQ(other->box_mode, c.detail) << c.ahead << " " << c.right;
    }
    // Without the viewed truck among its neighbours a truck runs the simple model at detail 2.
    truck->set_attached_to_viewer(0);
    std::unique_ptr<_Vehicle> other(circuit->truck(circuit->pose_at(25), 1, false));
    other->rebuild_neighbours();
    other->make_new_Pos();
    EXPECT_EQ(other->carv->HIFI, 1);
    EXPECT_EQ(other->box_mode, MOVE_BOX_AS_BALL);
}

TEST_F(OnCircuit, LoadSetUpMovesTheCentreOfMassAndBack) {
    truck = circuit->truck(circuit->pose_at(0));
    const T_Vector inertia = truck->inertia;
    const float own = truck->mass;
    const T_Vector g0 = row(vehicle_rows[0].body_matrix, 3);
    truck->init_hold_from_truck();
    float m = 10000, v = 20;
    EXPECT_EQ(truck->load_cargo(m, v), 2);  // cut by the mass capacity
    EXPECT_NEAR(truck->mass, own + truck->hold.loaded_mass + truck->hold.body_mass, 1e-2);
    EXPECT_GT(row(truck->body_to_node, 3).z, g0.z);  // loaded higher
    EXPECT_NEAR(truck->carv->mass, truck->mass, 1e-2);
    // Cleared, the truck is the empty truck again: centre of mass, mass and inertia.
    truck->clear_hold();
    expect_near(row(truck->body_to_node, 3), g0, 1e-4f);
    EXPECT_FLOAT_EQ(truck->mass, own);
    expect_near(truck->inertia, inertia, 1e-2f);
    // No body fitted: nothing loads.
    EXPECT_EQ(truck->load_cargo(m, v), -2);
    EXPECT_FLOAT_EQ(truck->get_hold_limit_a(), -1.0f);
}

TEST_F(OnCircuit, ATruckWithoutAPhysicsModelStandsAndChangesNothingOfOne) {
    truck = new _Vehicle(circuit->room_at(circuit->pose_at(0)), vehicle_rows[0].body_matrix * circuit->pose_at(0), 0, 1);
    EXPECT_EQ(truck->carv, nullptr);
    EXPECT_EQ(truck->controlMode, 3);
    for (int n = 0; n < 10; ++n) frame();
    expect_near(row(truck->matrix, 3), row(vehicle_rows[0].body_matrix * circuit->pose_at(0), 3), 1e-3f);
    float values[31];
    for (float& f : values) f = 1.0f;
    EXPECT_EQ(truck->get_damage_values(values), 31);
    for (int i = 9; i < 31; ++i) EXPECT_EQ(values[i], 0.0f);
    EXPECT_EQ(truck->get_total_damage(), 0.0f);
}

TEST_F(OnCircuit, TheChaseCameraStandsBehindAndAboveLookingAlongTheHeading) {
    // Every heading, not only the ones along the y axis: turned the wrong way the camera would
    // stand ahead of the truck and look back at it.
    truck = circuit->truck(circuit->pose_at(0));
    const T_Matrix grid = truck->matrix;
    const float d = 12.0f, h = 3.0f * ChaseDistanceCurve(d);
    for (const float degrees : {0.0f, 90.0f, 180.0f, -135.0f, 30.0f}) {
        T_Matrix spin;
        T_Matrix::rotation_z(spin, degrees * 3.14159265f / 180.0f);
        for (int r = 0; r < 3; ++r) truck->matrix.row[r] = carm::turn(spin, grid.row[r]);
        const T_Matrix W = truck->model_matrix();
        T_Vector ahead = carm::turn(W, T_Vector(0, 1, 0));
        ahead.z = 0;
        ahead = carm::unit(ahead);
        T_Matrix camera;
        truck->get_chase_camera_matrix(d, camera);
        const std::string what = std::to_string(int(degrees)) + " degrees";
        expect_near(row(camera, 3), row(W, 3) - ahead * d + T_Vector(0, 0, h), 0.05f, what);
        T_Vector look = camera.row[1];
        EXPECT_LT(look.z, 0.0f) << what;
        look.z = 0;
        EXPECT_GT(dot(carm::unit(look), ahead), 0.999f) << what;
        EXPECT_GT(dot(camera.row[0], T_Vector(ahead.y, -ahead.x, 0)), 0.999f) << what << ": right is right";
    }
}

TEST_F(OnCircuit, RoadGuidanceFollowsTheCircuitsRoadNetwork) {
    // With the network's guidance the frame gives the move the road corridor: the nearest path's
    // width less the configured reduction, across the road's own direction.
    struct Restore {
        ~Restore() { vehicle_roads().guide = nullptr; }
    } restore;
    vehicle_roads().guide = road_network_guide;
    truck = circuit->truck(circuit->pose_at(0));
    RoadGuidance g;
    ASSERT_TRUE(road_network_guide(truck->item_space, row(truck->matrix, 3), g));
    EXPECT_GT(g.half_width, car_settings.RoadWidthReducement);
    EXPECT_GT(dot(g.direction, circuit->start.row[1]), 0.95f) << "along the grid's straight";
    drive(0.1f, 0.0f);
    EXPECT_TRUE(truck->moveFlags & 0x10);
    EXPECT_FLOAT_EQ(truck->road_half_width, g.half_width - car_settings.RoadWidthReducement);
    EXPECT_NEAR(dot(truck->road_across, circuit->start.row[0]), -1.0f, 0.05f) << "up x along points left";
    EXPECT_FALSE(road_network_guide(nullptr, row(truck->matrix, 3), g));
}
