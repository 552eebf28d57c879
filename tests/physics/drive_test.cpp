// The truck driven on flat ground with the fixed 20 ms step: start hold, gearbox, braking, steering, wear.
#include <cmath>
#include <random>

#include "drive_env.h"

using carm::len;

using Drive = DriveEnv;

namespace {
constexpr int kHold = 125;  // frames of the 2.5 s start hold
}

TEST_F(Drive, StartHoldKeepsTheTruckInNeutralAtRestWhateverTheKeys) {
    auto car = make_truck();
    const T_Vector start = position(*car);
    car->input.throttle_key = 1;
    car->input.brake_key = 1;
    for (int f = 0; f < kHold - 2; ++f) {
        frame(*car);
        ASSERT_EQ(car->gear, 1) << "frame " << f;
        ASSERT_FLOAT_EQ(car->throttle, 0.05f);
        ASSERT_EQ(car->brake, 0.0f);
    }
    EXPECT_NEAR(len(position(*car) - start), 0.0f, 1e-4f);
    EXPECT_NEAR(car->speed_total, 0.0f, 1e-4f);
}

// Both body-placing variants drive the same way.
class DriveModes : public DriveEnv, public ::testing::WithParamInterface<int> {};

TEST_P(DriveModes, AutomaticBoxEngagesFirstThenShiftsUpAsSpeedRises) {
    auto car = make_truck(GetParam());
    car->input.throttle_key = 1;
    int highest = 1;
    int first_engaged = -1;
    float speed_at_5s = 0;
    for (int f = 0; f < 1000; ++f) {
        frame(*car);
        if (car->gear != 1) {
            if (first_engaged < 0) first_engaged = car->gear;
            EXPECT_GE(car->gear, highest) << "downshift at full throttle, frame " << f;
            highest = std::max(highest, car->gear);
        }
        if (f == 250) speed_at_5s = speed(*car);
    }
    EXPECT_EQ(first_engaged, 2);  // neutral into first
    EXPECT_GE(highest, 5);
    EXPECT_GT(speed_at_5s, 1.0f);
    EXPECT_GT(speed(*car), 2 * speed_at_5s);
    EXPECT_LT(std::fabs(position(*car).x), 0.005f * position(*car).y);  // straight on
}

TEST_P(DriveModes, BrakingStopsExactlyAndNeverCreepsBack) {
    auto car = make_truck(GetParam());
    car->input.throttle_key = 1;
    frames(*car, 600);
    ASSERT_GT(speed(*car), 10.0f);
    car->input.throttle_key = 0;
    car->input.brake_key = 1;
    float y = position(*car).y;
    int stopped_at = -1;
    for (int f = 0; f < 800; ++f) {
        frame(*car);
        ASSERT_GE(position(*car).y, y - 1e-5f) << "moved backwards at frame " << f;
        y = position(*car).y;
        if (stopped_at < 0 && speed(*car) == 0.0f) stopped_at = f;
    }
    ASSERT_GE(stopped_at, 0);
    EXPECT_EQ(car->speed_abs, 0.0f);
    EXPECT_EQ(car->velocity.x, 0.0f);
    EXPECT_EQ(car->velocity.y, 0.0f);
    // Still at rest with the brake released and the box in neutral.
    car->input.brake_key = 0;
    const T_Vector rest = position(*car);
    frames(*car, 100);
    EXPECT_NEAR(len(position(*car) - rest), 0.0f, 1e-3f);
}

TEST_P(DriveModes, SteeringLeftTurnsLeftAndRightTurnsRight) {
    for (int side : {+1, -1}) {
        SCOPED_TRACE(side > 0 ? "left" : "right");
        auto car = make_truck(GetParam());
        car->input.throttle_key = 1;
        frames(*car, 300);
        ASSERT_GT(speed(*car), 5.0f);
        car->input.left_key = side > 0;
        car->input.right_key = side < 0;
        frames(*car, 60);
        EXPECT_GT(car->input.steering * side, 0.1f);
        // Heading +y: a left turn swings the nose and the truck towards -x.
        EXPECT_LT(car->forward_world.x * side, -0.1f);
        EXPECT_LT(position(*car).x * side, -0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(BodyPlacing, DriveModes, ::testing::Values(1, 2, 3));

TEST_F(Drive, OdometerTyreAndBrakeWearGrow) {
    auto car = make_truck();
    car->input.tyre_life = 50.0f;
    car->input.throttle_key = 1;
    frames(*car, 500);
    const double driven = position(*car).y;
    ASSERT_GT(driven, 50.0);
    EXPECT_NEAR(car->odometer, driven, 0.01 * driven);
    EXPECT_DOUBLE_EQ(car->tyre_distance, car->odometer);
    EXPECT_DOUBLE_EQ(car->saved_odometer, car->odometer);
    // Past the tyre life the grip falls as worn + (1 - worn) x life / distance.
    const float expected_grip = 0.5f + 0.5f * float(50.0 / car->tyre_distance);
    EXPECT_NEAR(car->tyre_grip, expected_grip, 1e-5f);
    EXPECT_LT(car->tyre_condition, 1.0f);
    EXPECT_GT(car->tyre_condition, 0.35f);
    EXPECT_EQ(car->brake_work, 0.0);

    car->input.throttle_key = 0;
    car->input.brake_key = 1;
    frames(*car, 100);
    EXPECT_GT(car->brake_work, 0.0);
    EXPECT_LT(car->brake_efficiency, 1.0f);
    car->reset_BrakeWear();
    car->reset_TyreWear();
    EXPECT_EQ(car->brake_work, 0.0);
    EXPECT_EQ(car->tyre_distance, 0.0);
    EXPECT_FLOAT_EQ(car->brake_efficiency, 1.0f);
}

TEST_F(Drive, TruckTiltedPastTheLimitFreezesUntilARestart) {
    auto car = make_truck();
    T_Matrix tilted;
    T_Matrix::rotation_y(tilted, 70.0f * 3.1415926f / 180.0f);
    tilted.row[3] = position(*car);
    car->set_matrix(nullptr, tilted);
    car->input.throttle_key = 1;
    frame(*car);
    EXPECT_EQ(car->parked, 1);
    EXPECT_EQ(ground.overturned_calls, 1);
    const T_Matrix frozen = car->body_matrix;
    const int solver_calls = ground.solver_calls;
    // Frozen, the step leaves its motion as whoever moves it handed it over.
    const T_Vector v(1, 2, 0), w(0, 0.5f, 0);
    car->set_velocity(v);
    car->set_angular_velocity(w);
    frames(*car, 50);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(len(car->body_matrix.row[r] - frozen.row[r]), 0.0f);
    EXPECT_EQ(len(car->velocity - v), 0.0f);
    EXPECT_EQ(len(car->angular_velocity - w), 0.0f);
    EXPECT_EQ(ground.solver_calls, solver_calls);
    EXPECT_EQ(ground.overturned_calls, 1);
    // Parked and on its side: no lift-off; a restart request unfreezes it.
    EXPECT_EQ(car->try_lift_off(), 0);
    car->input.restart = 1;
    car->set_matrix(nullptr, T_Matrix(T_Vector(1, 0, 0), T_Vector(0, 1, 0), T_Vector(0, 0, 1), frozen.row[3]));
    frame(*car);
    EXPECT_EQ(car->parked, 0);
    EXPECT_EQ(car->input.restart, 0);
    EXPECT_FLOAT_EQ(car->throttle, 0.05f);
}

TEST_F(Drive, StepOfNoTimeChangesNothing) {
    auto car = make_truck();
    car->input.throttle_key = 1;
    frames(*car, 300);
    sim_time::set_fixed_step(0);  // no scene application: the engine's frame step is 0
    const T_Matrix before = car->body_matrix;
    const T_Vector v = car->velocity;
    car->input.left_key = 1;
    car->run();
    for (int r = 0; r < 4; ++r) EXPECT_EQ(len(car->body_matrix.row[r] - before.row[r]), 0.0f);
    EXPECT_EQ(len(car->velocity - v), 0.0f);
    EXPECT_TRUE(std::isfinite(car->input.steering));
}

TEST_F(Drive, SlowGentleTurnIsHeldOnTheArcOfTheSteering) {
    auto car = make_truck();
    car->input.analog_steering = 1;
    for (int f = 0; f < 450; ++f) {
        car->input.throttle_key = speed(*car) < 6 ? 1 : 0;
        car->input.steering = f > 300 ? 0.2f : 0.0f;
        frame(*car);
    }
    EXPECT_EQ(car->kinematic_turn, 1);
    // The yaw follows the arc: speed over the body centre's turning radius.
    const float tan_steer = std::tan(0.2f * 0.6108652f);
    const float rear_radius = car->wheelbase / tan_steer;
    const float rc = std::sqrt(rear_radius * rear_radius + 2.0f * 2.0f);
    EXPECT_NEAR(car->angular_velocity.z, speed(*car) / rc, 0.01f);
    // No sideways slide: the velocity lies along the body.
    EXPECT_NEAR(dot(car->velocity, car->body_matrix.row[0]), 0.0f, 0.05f);
}

// Random keys at frame lengths up to the 0.25 s cap: the truck stays finite, upright and on the ground.
TEST_P(DriveModes, RandomDrivingAtAnyFrameLengthStaysOnItsWheels) {
    for (int step_ms : {20, 60, 120, 250}) {
        SCOPED_TRACE(step_ms);
        sim_time::set_fixed_step(static_cast<uint16_t>(step_ms));
        auto car = make_truck(GetParam());
        std::mt19937 rng(static_cast<unsigned>(step_ms));
        float travelled = 0;  // the low-fidelity step keeps no odometer
        for (int f = 0; f < 1500; ++f) {
            const T_Vector before = position(*car);
            if (f % 25 == 0) {
                car->input.throttle_key = rng() % 3 ? 1 : 0;
                car->input.brake_key = rng() % 4 == 0;
                car->input.left_key = rng() % 3 == 0;
                car->input.right_key = rng() % 3 == 0;
                car->input.gear_request = rng() % 10 == 0 ? -1 : 0;
            }
            frame(*car);
            const float z = position(*car).z;
            ASSERT_TRUE(std::isfinite(z) && std::isfinite(len(car->velocity))) << f;
            ASSERT_NEAR(z, 0.975f, 0.05f) << f;
            ASSERT_GT(car->body_matrix.row[2].z, 0.99f) << f;
            ASSERT_EQ(car->parked, 0) << f;
            travelled += len(position(*car) - before);
        }
        EXPECT_GT(travelled, 20.0f);  // it did drive
    }
}
