// The truck model's set-up, load sharing, ground placing, overturn test, steering and wheel kinematics.
#include <cmath>

#include "drive_env.h"

using carm::len;
using Model = DriveEnv;

TEST_F(Model, SetUpStandsTheTruckAtRestOnItsSuspension) {
    auto car = make_truck(1);
    const float weight = 8000 * 9.8f;
    float loads = 0;
    for (int i = 0; i < 4; ++i) {
        loads += car->wheel_load[i];
        EXPECT_NEAR(car->load_fraction[i], 0.25f, 1e-6f);
        // The static load compresses each spring by half its travel.
        EXPECT_NEAR(car->ks[i], 2 * car->static_wheel_force[i] / (0.35f - 0.1f), 1.0f);
        EXPECT_NEAR(car->susp_length[i], 0.225f, 1e-4f);
        EXPECT_FLOAT_EQ(car->brake_strength[i], 1.5f * car->static_wheel_force[i]);
        EXPECT_EQ(car->wheel_airborne[i], 0);
        EXPECT_NEAR(car->ground[i].point.z, 0.0f, 1e-4f);
    }
    EXPECT_NEAR(loads, weight * 10 / 9.8f, 1.0f);  // placing takes g as 10
    EXPECT_EQ(car->HIFI, 1);
    EXPECT_EQ(car->gear, 1);
    EXPECT_EQ(car->auto_gear, 1);
    EXPECT_EQ(car->gear_top, 6);
    EXPECT_FLOAT_EQ(car->throttle, 0.05f);
    EXPECT_FLOAT_EQ(car->gear_ratio[2], 28.0f);
    EXPECT_FLOAT_EQ(car->gear_ratio[0], -26.0f);
    EXPECT_FLOAT_EQ(car->max_power_speed, 1900 / 60.0f);
    EXPECT_FLOAT_EQ(car->engine_brake_coeff, 0.2f * 2000 / (2 * 1900 / 60.0f));
    EXPECT_FLOAT_EQ(car->brake_force_fl, 20000.0f);
    EXPECT_FLOAT_EQ(car->brake_force_br, 10000.0f);
    EXPECT_NEAR(car->wheelbase, 4.0f, 1e-5f);
    EXPECT_NEAR(car->track_front, 2.0f, 1e-5f);
    EXPECT_NEAR(car->body_matrix.row[2].z, 1.0f, 1e-6f);
    EXPECT_EQ(car->saved_speeds[0], 0.0f);
    EXPECT_EQ(car->damage[CARVDAMAGE_ENGINE].top_level, 3);
    EXPECT_EQ(car->damage[CARVDAMAGE_STEERING].lowest_level, -2);

    // Trucks built together start with their wheels at different angles.
    auto other = make_truck(1);
    EXPECT_NE(car->wheel_spin_angle[0], other->wheel_spin_angle[0]);
}

TEST_F(Model, PlacingFindsTheRoadWithinItsWideningSearch) {
    auto car = make_truck(1);
    T_Matrix high;
    high.row[3] = T_Vector(3, 4, 5);  // five metres up: the 2 m probe misses, the 9 m one finds it
    car->place_on_ground(2, nullptr, high);
    EXPECT_NEAR(car->body_matrix.row[3].z, car->ground_height, 1e-4f);
    EXPECT_NEAR(car->body_matrix.row[3].x, 3.0f, 1e-5f);

    // No road within 28 m: the truck stands on a flat ground below its own position.
    T_Matrix far;
    far.row[3] = T_Vector(0, 0, 40);
    car->place_on_ground(2, nullptr, far);
    EXPECT_NEAR(car->body_matrix.row[3].z, 40.0f, 1e-4f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car->ground[i].contact, 1);
}

TEST_F(Model, WheelsOnAPlaneHangOrBottomOut) {
    auto car = make_truck(1);
    const T_Vector up(0, 0, 1);
    car->wheels_on_plane(true, T_Vector(0, 0, -2), up);  // far below: the wheels hang
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(car->wheel_airborne[i], 1);
        EXPECT_FLOAT_EQ(car->susp_length[i], car->hmax[i]);
    }
    car->wheels_on_plane(true, T_Vector(0, 0, 0.6f), up);  // pressed up: the suspension bottoms out
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(car->wheel_airborne[i], 0);
        EXPECT_FLOAT_EQ(car->susp_length[i], car->hmin[i]);
    }
    car->wheels_on_plane(true, T_Vector(0, 0, 0), T_Vector(1, 0, 0));  // a wall parallel to the probes
    EXPECT_EQ(car->ground[0].contact, 0);
    EXPECT_EQ(car->wheel_airborne[0], 1);
}

TEST_F(Model, LoadSharingStaysFiniteWhenWheelsSitOnTheLoadLine) {
    auto car = make_truck(1);
    struct Case {
        const char* name;
        T_Vector points[4];
        float shares[4];
    } cases[] = {
        {"square", {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"one on the line", {{0, 0, -1}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}, {1, 0, 0, 0}},
        {"two on the line", {{0, 0, -1}, {0, 0, -2}, {-1, -1, 0}, {1, -1, 0}}, {0.5f, 0.5f, 0, 0}},
        {"all on the line", {{0, 0, -1}, {0, 0, -2}, {0, 0, -3}, {0, 0, -4}}, {0.25f, 0.25f, 0.25f, 0.25f}},
    };
    car->set_matrix(nullptr, T_Matrix());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; ++i) car->body_points[i] = c.points[i];
        car->distribute_load(T_Vector(0, 0, -1));
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(car->load_fraction[i], c.shares[i], 1e-6f);
    }
}

TEST_F(Model, OverturnedOnlyBeyondSixtyDegrees) {
    auto car = make_truck(1);
    for (float degrees : {0.0f, 59.0f, 60.0f, 61.0f, 120.0f}) {
        T_Matrix m;
        m.row[0] = T_Vector(1, 0, 0);
        float a = degrees * 3.14159265358979f / 180;
        m.row[1] = T_Vector(0, std::cos(a), std::sin(a));
        m.row[2] = T_Vector(0, -std::sin(a), degrees == 60.0f ? 0.5f : std::cos(a));
        car->body_matrix = m;
        EXPECT_EQ(car->is_overturned(), degrees > 60.0f) << degrees;
    }
    // Not parked: lifting off always asks for a restart.
    car->parked = 0;
    EXPECT_EQ(car->try_lift_off(), 1);
    EXPECT_EQ(car->input.restart, 1);
}

TEST_F(Model, SteeringAngleFollowsInputAndSteeringDamage) {
    auto car = make_truck(1);
    const float A = 0.6108652f;
    struct Case {
        int level;
        float input;
        float angle;
    } cases[] = {
        {0, 0.5f, 0.5f * A}, {0, -1, -A},     {1, -1, -0.8f * A}, {1, 1, A},
        {-1, -1, -A},        {-1, 0, -0.2f * A}, {2, -1, 0.5f * A}, {-3, 1, -0.5f * A},
    };
    for (const Case& c : cases) {
        car->damage[CARVDAMAGE_STEERING].level = c.level;
        car->steer_copy = c.input;
        EXPECT_NEAR(car->steering_angle(), c.angle, 1e-6f) << c.level << " " << c.input;
    }
}

TEST_F(Model, WheelKinematicsOfTheSimpleAndTheFullMode) {
    auto car = make_truck(1);
    // Simple mode at rest: the wheels point backwards and stand still.
    car->wheel_kinematics(T_Matrix());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(car->wheel_roll_dir[i].y, -1.0f, 1e-6f);
        EXPECT_EQ(car->wheel_speed[i], 0.0f);
    }
    // Full mode, rolling forwards with the front wheels steered: the fronts slip, the rears do not.
    car->HIFI = 3;
    car->body_velocity = T_Vector(0, 10, 0);
    car->angular_velocity = T_Vector();
    car->forward_axis = T_Vector(0, 1, 0);
    car->ground_up = T_Vector(0, 0, 1);
    car->wheel_kinematics(carm::rotation_about_axis(0.2f, T_Vector(0, 0, 1), T_Vector()));
    EXPECT_NEAR(car->wheel_slip_angle[0], 0.2f, 1e-5f);
    EXPECT_NEAR(car->wheel_slip_angle[1], 0.2f, 1e-5f);
    EXPECT_NEAR(car->wheel_slip_angle[2], 0.0f, 1e-6f);
    EXPECT_NEAR(car->wheel_grip_factor[0], std::cos(0.2f), 1e-5f);
    // A wheel steered left pushes the truck to the left.
    EXPECT_LT(car->wheel_side_dir[0].x, -0.9f);
    // A front wheel steered against its motion rolls backwards and keeps its slip within 90 degrees.
    car->body_velocity = T_Vector(0, -10, 0);
    car->wheel_kinematics(carm::rotation_about_axis(0.2f, T_Vector(0, 0, 1), T_Vector()));
    EXPECT_LT(car->wheel_roll_dir[0].y, 0.0f);
    EXPECT_LT(std::fabs(car->wheel_slip_angle[0]), 1.5707964f);
    // Nearly still contacts take the forward axis.
    car->body_velocity = T_Vector(0, 0.0005f, 0);
    car->wheel_kinematics(T_Matrix());
    EXPECT_NEAR(car->wheel_vel_dir[2].y, 1.0f, 1e-6f);
    EXPECT_EQ(car->wheel_slip_angle[2], 0.0f);
}

TEST_F(Model, ArcOfNoRadiusCannotBeHeld) {
    auto car = make_truck(3);
    car->speed_forward = 5;
    EXPECT_EQ(car->can_follow_arc(0.0f), 0);
    EXPECT_EQ(car->can_follow_arc(-3.0f), 0);
}

TEST_F(Model, DriveShareWithoutTractionGivesNoForce) {
    auto car = make_truck(1);
    car->elapsed = 10;
    car->gear = 2;
    car->drive_force = 30000;
    for (float& l : car->wheel_load) l = 0;
    car->get_WheelsForces();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(car->drive_force_vec[i].y));
        EXPECT_NEAR(car->drive_force_vec[i].y, 0.0f, 1e-3f);
    }
}

TEST_F(Model, PlainPassForcesShareDriveAndClipBrakes) {
    auto car = make_truck(1);
    car->elapsed = 10;
    car->gear = 2;
    car->speed_forward = 5;
    car->wheel_kinematics(T_Matrix());
    // Rear drive: each rear wheel's share of 10 kN, well within its grip.
    car->drive_force = 10000;
    car->brake = 0;
    car->get_WheelsForces();
    EXPECT_NEAR(car->drive_force_vec[2].y, 5000.0f, 1.0f);
    EXPECT_EQ(car->drive_force_vec[0].y, 0.0f);
    EXPECT_EQ(car->wheel_slip[2], 0);
    // Past the grip: the share is clipped and the wheel spins up.
    car->drive_force = 100000;
    car->get_WheelsForces();
    EXPECT_NEAR(car->drive_force_vec[2].y, car->wheel_load[2] * car->friction_share[2], 1.0f);
    EXPECT_EQ(car->wheel_slip[2], 1);
    EXPECT_EQ(car->wheel_spin_dir[2], 1);
    for (float a : car->wheel_spin_angle) EXPECT_LE(std::fabs(a), 3.1415927f);
    // Anti-lock on: a full brake is clipped to the grip and nothing locks.
    car->drive_force = 0;
    car->brake = 1;
    car->input.abs = 1;
    for (uint8_t& s : car->wheel_slip) s = 0;
    car->get_WheelsForces();
    EXPECT_NEAR(-car->brake_force_vec[0].y, car->wheel_load[0] * 0.5f, 1.0f);
    EXPECT_EQ(car->wheel_slip[0], 0);
    EXPECT_GT(car->brake_work, 0.0);
    // At exactly 0.001 the truck is not braking.
    car->brake = 0.001f;
    car->get_WheelsForces();
    EXPECT_EQ(car->braking, 0);
}

TEST_F(Model, BodyPlacingKeepsLoadSharesFiniteInFreeFall) {
    auto car = make_truck(3);
    car->save_previous_state();
    car->gravity_accel = 0.0f;  // nothing felt along the ground normal
    car->form_position1(1);
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(std::isfinite(car->load_fraction[i]));
        sum += car->load_fraction[i];
    }
    EXPECT_GT(sum, 0.5f);
    EXPECT_LT(sum, 1.5f);
}

TEST_F(Model, PublishedStateCopiesTheStepAndKeepsTheLastContact) {
    auto car = make_truck(3);
    car->last_contact_valid = 1;
    car->last_contact.contact_point = T_Vector(1, 2, 3);
    car->publish_state(carm::to_pose(car->body_matrix));
    EXPECT_EQ(car->saved_contact_valid, 1);
    car->last_contact_valid = 0;
    car->last_contact.contact_point = T_Vector(9, 9, 9);
    car->brake = 0.005f;
    car->gear = 1;
    car->publish_state(carm::to_pose(car->body_matrix));
    EXPECT_EQ(car->saved_contact_valid, 0);
    EXPECT_FLOAT_EQ(car->saved_contact.contact_point.x, 1.0f);
    EXPECT_EQ(car->saved_braking, 0);  // 0.01 is the published threshold
    EXPECT_EQ(car->saved_reverse, 0);
    car->gear = 0;
    car->publish_state(carm::to_pose(car->body_matrix));
    EXPECT_EQ(car->saved_reverse, 1);
    EXPECT_NEAR(car->saved_susp_travel[0], car->susp_length[0] - car->hmin[0], 1e-6f);
}

TEST_F(Model, MotionUpkeepDropsExternalForceOnJumpsAndSettlesOnTheRoad) {
    auto car = make_truck(3);
    struct Case {
        float from, to;
        bool cleared;
    } cases[] = {{10, 15, false}, {10, 15.5f, true}, {3, 0.5f, true}, {3, 4, false}};
    for (const Case& c : cases) {
        car->kinematic_turn = 0;
        car->velocity = T_Vector(0, c.from, 0);
        car->decompose_velocity();
        car->extra_force = T_Vector(1, 2, 3);
        car->extra_torque = T_Vector(1, 2, 3);
        car->velocity = T_Vector(0, c.to, 0);
        car->decompose_velocity();
        EXPECT_EQ(len(car->extra_force) == 0.0f, c.cleared) << c.from << " -> " << c.to;
    }
    car->velocity = T_Vector(3, 4, 1.5f);
    car->angular_momentum = T_Vector(100, 200, 300);
    car->settle_on_road();
    EXPECT_EQ(car->velocity.x, 0.0f);
    EXPECT_EQ(car->velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(car->velocity.z, 1.5f);
    EXPECT_EQ(car->angular_momentum.z, 0.0f);
    EXPECT_FLOAT_EQ(car->angular_momentum.x, 100.0f);
    EXPECT_EQ(car->kinematic_turn, 1);
    car->set_velocity(T_Vector(0, 1, 0));
    EXPECT_EQ(car->kinematic_turn, 0);
    car->kinematic_turn = 1;
    car->set_angular_velocity(T_Vector(0, 0, 1));
    EXPECT_EQ(car->kinematic_turn, 0);
    EXPECT_FLOAT_EQ(car->angular_momentum.z, car->inertia.z);
}

TEST_F(Model, BodyPlacingHangsAWheelOnlyBeyondFullTravel) {
    auto car = make_truck(3);
    // Anchors at z = -0.3 in the body, wheels of 0.55 m: the suspension reads hmax with the body at 1.1 m.
    struct Case {
        float height;
        bool hanging;
    } cases[] = {{1.1f - 1e-3f, false}, {1.1f + 1e-3f, true}, {0.975f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        T_Matrix m;
        m.row[3] = T_Vector(0, 0, c.height);
        car->set_matrix(nullptr, m);
        car->velocity = car->angular_velocity = car->angular_momentum = T_Vector();
        ground.solve_wheel_contacts(*car);
        for (int i = 0; i < 4; ++i) car->wheel_world_points[i] = car->ground[i].point;
        car->save_previous_state();
        car->form_position1(1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(car->wheel_airborne[i] != 0, c.hanging);
            if (c.hanging) {
                EXPECT_EQ(car->wheel_load[i], 0.0f);
                EXPECT_FLOAT_EQ(car->susp_length[i], car->hmax[i]);
            } else {
                EXPECT_LE(car->susp_length[i], car->hmax[i]);
                EXPECT_GE(car->wheel_load[i], 0.0f);
            }
        }
    }
    // At the ride height the springs carry the weight.
    float carried = 0;
    for (float l : car->wheel_load) carried += l;
    EXPECT_NEAR(carried, car->mass * 9.8f, 0.02f * car->mass * 9.8f);
}

TEST_F(Model, ABumpStopPushesTheBodyOutByItsDepthHoweverFarTheBodyLeans) {
    // The lowest points the bump stops keep off the ground: each wheel's bottom with its spring fully
    // compressed, the anchor less the wheel's radius along the body's up axis.
    auto lowest = [](const _Car_V& car) {
        float z = 1e9f;
        for (int i = 0; i < 4; ++i)
            z = std::fmin(z, carm::point_through(car.body_matrix, car.wheel_points[i] - T_Vector(0, 0, car.wheel_radius[i])).z);
        return z;
    };
    auto car = make_truck(3);
    constexpr float kDepth = 0.05f;
    // Upright the suspension stands square to the ground; leaning over it meets the ground ever more
    // edgewise (a tipping truck, a wheel against a kerb's face).
    for (float lean : {0.0f, 1.05f, 1.3f, 1.4f}) {
        SCOPED_TRACE(lean);
        T_Matrix m;
        T_Matrix::rotation_y(m, lean);
        car->set_matrix(nullptr, m);
        m.row[3].z = -kDepth - lowest(*car);
        car->set_matrix(nullptr, m);
        ASSERT_NEAR(lowest(*car), -kDepth, 1e-4f);
        car->velocity = car->angular_velocity = car->angular_momentum = T_Vector();
        ground.solve_wheel_contacts(*car);
        for (int i = 0; i < 4; ++i) car->wheel_world_points[i] = car->ground[i].point;
        car->save_previous_state();
        car->form_position1(1);
        // Pushed out onto the ground, not thrown clear of it (at 1.4 rad the push along the
        // suspension was six times the depth).
        EXPECT_NEAR(lowest(*car), 0.0f, 0.01f);
        EXPECT_LT(car->body_matrix.row[3].z - m.row[3].z, kDepth + 0.01f);
    }
}
