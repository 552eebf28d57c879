// The low-fidelity integrator on flat ground: which integrator runs, turning forwards and in reverse,
// flight, the overturn flag; and where the body sits on its wheels (easing, lean cap, tipping).
#include <algorithm>
#include <cmath>

#include "drive_env.h"

using carm::len;

namespace {

class LowFidelity : public DriveEnv {
protected:
    // A truck of HIFI 1 past the start hold, rolling at the given forward speed along +y.
    std::unique_ptr<_Car_V> rolling(float speed) {
        auto car = make_truck(1);
        frames(*car, 130);
        car->set_velocity(T_Vector(0, speed, 0));
        return car;
    }
    static float pitch(const T_Matrix& m) { return float(carm::to_pose(m).b); }
};

}  // namespace

TEST_F(LowFidelity, FidelityChoosesTheIntegratorAndDamageActsInBoth) {
    for (int hifi : {0, 1, 2, 3}) {
        SCOPED_TRACE(hifi);
        auto car = make_truck(hifi);
        car->low_fidelity_on = 0;
        car->set_damage_level(CARVDAMAGE_ENGINE, 3);
        frame(*car);
        EXPECT_EQ(car->low_fidelity_on, hifi < 2 ? 1 : 0);
        EXPECT_FLOAT_EQ(car->torque_max, car->torque_max_rated / 12.0f);
    }
}

TEST_F(LowFidelity, ReversingTurnsTheOtherWayAndTheVelocityFollowsTheHeading) {
    float yaw[2] = {};
    for (int k = 0; k < 2; ++k) {
        const float v = k == 0 ? 5.0f : -5.0f;
        auto car = rolling(v);
        car->input.left_key = 1;
        for (int f = 0; f < 40; ++f) {
            car->set_velocity(car->forward_axis * v);  // keep the speed; gear and brakes aside
            const T_Vector heading = car->forward_axis;  // the step aligns with the heading it starts from
            frame(*car);
            ASSERT_NEAR(len(car->velocity - heading * dot(car->velocity, heading)), 0.0f, 1e-5f) << f;
        }
        yaw[k] = std::atan2(-car->forward_world.x, car->forward_world.y);
    }
    EXPECT_GT(yaw[0], 0.05f);  // forwards: a left turn
    EXPECT_LT(yaw[1], -0.05f);  // backwards: the nose swings right
}

TEST_F(LowFidelity, AllWheelsHangingFliesOnUnderFullGravity) {
    auto car = make_truck(1);
    T_Matrix up = car->body_matrix;
    up.row[3].z += 20.0f;
    car->set_matrix(nullptr, up);
    car->set_velocity(T_Vector(3, 4, 0));  // partly sideways
    frame(*car);
    EXPECT_TRUE(car->all_wheels_airborne);
    EXPECT_NEAR(car->velocity.x, 3.0f, 1e-4f);
    EXPECT_NEAR(car->velocity.y, 4.0f, 1e-4f);
    EXPECT_NEAR(car->velocity.z, -9.8f * 0.02f, 1e-4f);
}

TEST_F(LowFidelity, BrakesHoldingAtLowSpeedStopTheTruck) {
    auto car = rolling(0.05f);
    car->input.brake_key = 1;
    frames(*car, 3);
    EXPECT_EQ(car->speed_abs, 0.0f);
    EXPECT_EQ(len(car->force_sum), 0.0f);
    EXPECT_EQ(len(car->velocity_bias), 0.0f);
}

TEST_F(LowFidelity, TippedPastTheLimitIsFlaggedOverturned) {
    auto car = make_truck(1);
    T_Matrix tilted;
    T_Matrix::rotation_y(tilted, 70.0f * 3.1415926f / 180.0f);
    tilted.row[3] = position(*car);
    car->set_matrix(nullptr, tilted);
    frame(*car);
    EXPECT_EQ(car->parked, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car->susp_length[i], car->hmax[i]);
}

// place_body on its own, from the fields a step leaves.
class BodyOnWheels : public LowFidelity {
protected:
    void SetUp() override {
        LowFidelity::SetUp();
        car = make_truck(1);
        car->ground_up = T_Vector(0, 0, 1);
        car->forward_axis = T_Vector(0, 1, 0);
        car->force_sum = car->lateral_force = T_Vector();
        car->contact_point_avg = T_Vector();
        car->any_wheel_airborne = car->all_wheels_airborne = 0;
        for (int i = 0; i < 4; ++i) car->wheel_airborne[i] = 0, car->susp_length_raw[i] = 0.2f;
        car->susp_length_raw_max = 0.2f;
    }
    void pose(float pitch_angle) {
        carm::Pose p;
        p.z = 3;
        p.b = pitch_angle;
        car->set_matrix(nullptr, carm::from_pose(p));
        // The wheels' contacts on the plane z = 0 (the truck's origin stands over the plane's).
        for (int i = 0; i < 4; ++i) car->wheel_world_points[i] = T_Vector(car->wheel_points[i].x, car->wheel_points[i].y, 0);
    }
    std::unique_ptr<_Car_V> car;
};

TEST_F(BodyOnWheels, PitchEasesHalfWayEachTenthOfASecondAtRideHeight) {
    sim_time::set_fixed_step(100);
    pose(0.1f);
    const T_Matrix m = car->place_body();
    EXPECT_NEAR(pitch(m), 0.05f, 1e-5f);
    EXPECT_NEAR(m.row[3].z, car->ride_height, 1e-5f);
    EXPECT_NEAR(m.row[3].y, 0.0f, 1e-5f);
}

// Pitched far from the flat road's slope (as over a crest), the body eased only part of the way
// there would put its lower end's wheels past their bump stops at its ride height: the stops hold
// it up so that the lowest wheel sits on its stop on the road, no further.
TEST_F(BodyOnWheels, TheBumpStopsHoldTheBodyUpWhereItLagsTheRoad) {
    sim_time::set_fixed_step(100);
    pose(0.4f);
    const T_Matrix m = car->place_body();
    EXPECT_NEAR(pitch(m), 0.2f, 1e-5f);
    float lowest = 1e9f;
    for (int i = 0; i < 4; ++i)
        lowest = std::min(lowest, carm::point_through(m, car->wheel_points[i] - carm::axis_z() * car->wheel_radius[i]).z);
    EXPECT_NEAR(lowest, 0.0f, 1e-4f) << "the lowest wheel on its stop on the road";
    EXPECT_GT(m.row[3].z, car->ride_height + 0.1f);
}

TEST_F(BodyOnWheels, HardAccelerationLeansOnlyToTheCap) {
    sim_time::set_fixed_step(250);
    pose(0);
    car->force_sum = T_Vector(0, 10.0f * car->mass, 0);  // 10 m/s^2 forward
    const float k = std::pow(0.5f, 2.5f);
    EXPECT_NEAR(pitch(car->place_body()), (1 - k) * -0.087f * 0.5f, 1e-5f);
}

TEST_F(BodyOnWheels, AllHangingLeavesTheBodyAndAHangingWheelTipsItAtTheFullRate) {
    pose(0.2f);
    const T_Matrix m = car->body_matrix;
    car->all_wheels_airborne = 1;
    const T_Matrix same = car->place_body();
    for (int r = 0; r < 4; ++r) EXPECT_EQ(len(same.row[r] - m.row[r]), 0.0f);

    pose(0);
    car->all_wheels_airborne = 0;
    car->any_wheel_airborne = 1;
    car->wheel_airborne[0] = 1;
    car->susp_length_raw[0] = car->susp_length_raw_max = 1000.0f;
    car->velocity_prev = T_Vector();
    const T_Matrix tipped = car->place_body();
    const float turned = std::acos(std::fmin(1.0f, dot(tipped.row[2], T_Vector(0, 0, 1))));
    EXPECT_NEAR(turned, 0.2f * 3.1415926f * 0.02f, 1e-4f);
    // Toward the hanging front-left corner: pushed forward and left.
    EXPECT_GT(car->velocity.y, 0.0f);
    EXPECT_LT(car->velocity.x, 0.0f);
}
