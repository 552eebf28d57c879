// Engine torque curve, clutch, throttle limit, gear requests and shift timing, hand brake and key steering.
#include <cmath>

#include "drive_env.h"

class Gearbox : public DriveEnv {
protected:
    void SetUp() override {
        DriveEnv::SetUp();
        car = make_truck(3);
        car->elapsed = 10;  // past the start hold
        W = car->max_power_speed;
    }
    // One control step at the next frame's time.
    void step() {
        sim_time::tick();
        car->control_step();
    }
    std::unique_ptr<_Car_V> car;
    float W = 0;
};

TEST_F(Gearbox, TorqueCurvePeaksAtMaxPowerSpeedAndHoldsBelowTheFloor) {
    EXPECT_FLOAT_EQ(car->engine_torque(W), car->torque_max);
    EXPECT_FLOAT_EQ(car->engine_torque(0.0f), car->engine_torque(0.1f * W));
    EXPECT_FLOAT_EQ(car->engine_torque(0.05f * W), car->engine_torque(0.1f * W));
    EXPECT_LT(car->engine_torque(0.5f * W), car->torque_max);
    EXPECT_LT(car->engine_torque(2.0f * W), car->torque_max);
    // Engine braking: none when declutched, scaled down while the clutch slips.
    car->clutch_state = 0;
    EXPECT_FLOAT_EQ(car->engine_brake_torque(W), -car->engine_brake_coeff * W);
    car->clutch_state = 1;
    EXPECT_EQ(car->engine_brake_torque(W), 0.0f);
    car->clutch_state = 502;
    EXPECT_FLOAT_EQ(car->engine_brake_torque(W), -car->engine_brake_coeff * W * 0.5f);
    // Neutral passes nothing to the wheels.
    EXPECT_EQ(car->wheel_force_in_gear(1000.0f, 1), 0.0f);
    car->gear = 1;
    car->speed_forward = 10;
    EXPECT_EQ(car->wheel_engine_speed(1), 0.0f);
    EXPECT_NEAR(car->wheel_engine_speed(2), 10 / 0.55f * 28 / 6.28318530718f, 1e-3f);
    EXPECT_LT(car->wheel_engine_speed(0), 0.0f);  // rolling forwards against reverse
}

TEST_F(Gearbox, ClutchEngagesSlipsOrDisengagesByTheWheelSpeed) {
    struct Case {
        int gear;
        float implied;  // in units of W
        float engine;   // in units of W
        int clutch;
    } cases[] = {
        {3, -0.1f, 0.1f, 1},              // against the gear: disengaged at the low speed
        {2, -0.1f, 0.2f, 1},              // first gear idles higher
        {3, 0.8f, 0.8f, 0},               // above half the max-power speed: engaged
        {3, 0.25f, 0.5f * 0.1f + 0.5f * 0.25f, 502},  // half-way: slipping
    };
    for (const Case& c : cases) {
        car->gear = c.gear;
        car->clutch_state = 0;
        float t = c.implied * W;
        car->clutch_engine_speed(&t);
        EXPECT_NEAR(car->engine_speed, c.engine * W, 1e-4f) << c.gear << " " << c.implied;
        EXPECT_EQ(car->clutch_state, c.clutch) << c.gear << " " << c.implied;
    }
    // In neutral, or with the driven wheels in the air, the engine revs freely.
    car->gear = 3;
    car->throttle = 0.5f;
    car->wheel_airborne[2] = car->wheel_airborne[3] = 1;
    float t = W;
    car->clutch_engine_speed(&t);
    EXPECT_FLOAT_EQ(car->engine_speed, 2.5f * W);
    EXPECT_EQ(car->wheel_engine_speed(3), 0.0f);
}

TEST_F(Gearbox, ThrottleLimitForTraction) {
    car->gear = 1;
    EXPECT_EQ(car->get_engine_load(), 1.0f);
    car->gear = 2;
    car->engine_speed = 0.5f;
    EXPECT_EQ(car->get_engine_load(), 1.0f);
    car->engine_speed = W;
    car->clutch_state = 0;
    // First gear at full torque is far past the rear tyres' grip: the limit keeps a 10 % margin.
    float k = car->get_engine_load();
    EXPECT_GT(k, 0.0f);
    EXPECT_LE(k, 0.9f);
    float at_limit = car->wheel_force(car->engine_torque_blend(W, k / 0.9f));
    EXPECT_NEAR(at_limit, car->drive_grip_limit(), 1.0f);
    // No grip at all: no limit.
    car->wheel_airborne[2] = car->wheel_airborne[3] = 1;
    EXPECT_EQ(car->get_engine_load(), 1.0f);
    EXPECT_EQ(car->drive_grip_fraction(), 0.0f);
}

// Requests of a manual box standing still: the target they choose and whether a shift starts.
TEST_F(Gearbox, RequestsChooseTheirTargetOrChangeNothing) {
    struct Case {
        const char* name;
        int gear;
        int request;
        int target;  // kNoGearTarget: no change
        bool shifts;
    } cases[] = {
        {"up", 2, 1, 3, true},
        {"down", 4, -1, 3, true},
        {"down from reverse", 0, -1, -1, false},
        {"up past the top", 6, 1, 7, false},
        {"reverse", 2, 10000, 0, true},
        {"reverse in reverse", 0, 10000, kNoGearTarget, false},
        {"neutral", 3, 10001, 1, true},
        {"drive from neutral", 1, 10002, 2, true},
        {"drive in a gear", 4, 10002, kNoGearTarget, false},
        {"first in first", 2, 10003, kNoGearTarget, false},
        {"third", 2, 10004, 3, true},
        {"fifth gear", 2, 10006, 5, true},
        {"past the table", 2, 10008, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        car->auto_gear = 0;
        car->gear = c.gear;
        car->gear_request = 0;
        car->gear_target = kNoGearTarget;
        car->input.gear_request = static_cast<int16_t>(c.request);
        step();
        EXPECT_EQ(car->gear_target, c.target);
        EXPECT_EQ(car->gear_request != 0, c.shifts);
        EXPECT_EQ(car->input.gear_request, 0);  // consumed by the control step
        if (!c.shifts) {
            EXPECT_EQ(car->gear, c.gear);
        }
    }
}

TEST_F(Gearbox, ShiftsTakeTheirTimeInNeutralThenEngage) {
    struct Case {
        int auto_gear;
        int request;
        float duration;
    } cases[] = {{0, 1, 0.5f}, {1, 10004, 0.3f}, {0, 10001, 0.1f}};
    for (const Case& c : cases) {
        car->auto_gear = c.auto_gear;
        car->gear = 2;
        car->gear_request = 0;
        car->input.gear_request = static_cast<int16_t>(c.request);
        car->input.throttle_key = 1;
        car->speed_forward = 4;  // moving: the automatic box keeps to the request
        step();
        int frames_in_neutral = 0;
        while (car->gear_request != 0 && frames_in_neutral < 100) {
            EXPECT_EQ(car->gear, 1);
            EXPECT_EQ(car->shift_indicator, c.request);
            step();
            ++frames_in_neutral;
        }
        EXPECT_NEAR(frames_in_neutral * 0.02f, c.duration, 0.021f) << c.request;
        EXPECT_EQ(car->gear, c.request == 10001 ? 1 : 3);
        EXPECT_EQ(car->shift_indicator, 0);
    }
}

TEST_F(Gearbox, AutomaticBoxIgnoresUpKeyAsksReverseWithDownAndNeverActsInReverse) {
    car->auto_gear = 1;
    car->gear = 3;
    car->speed_forward = 9;  // third gear near its max-power speed: the box is content
    car->input.throttle_key = 1;
    car->input.gear_request = 1;
    step();
    EXPECT_EQ(car->gear_request, 0);
    car->input.gear_request = -1;
    step();
    EXPECT_EQ(car->gear_request, 10000);
    EXPECT_EQ(car->gear_target, 0);

    // In reverse the automatic box never acts, whatever the throttle.
    car->gear = 0;
    car->gear_request = 0;
    car->speed_forward = -1;
    for (int i = 0; i < 20; ++i) {
        step();
        EXPECT_EQ(car->gear_request, 0);
        EXPECT_EQ(car->gear, 0);
    }
}

TEST_F(Gearbox, HandBrakeLatchAndItsEffectWithAxisPedals) {
    const int16_t keys[] = {1, 0, 1, 0};
    const int16_t states[] = {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i) {
        car->input.handbrake_key = keys[i];
        step();
        EXPECT_EQ(car->input.handbrake_state, states[i]) << i;
    }
    car->input.handbrake_key = 1;
    step();
    EXPECT_EQ(car->brake, 0.0f);  // key pedals: the hand brake does nothing
    car->input.set_flags(1, 0);
    step();
    EXPECT_EQ(car->brake, 1.0f);
}

TEST_F(Gearbox, KeySteeringRampsCentresAndNarrowsWithSpeed) {
    car->input.left_key = 1;
    for (int i = 0; i < 10; ++i) step();
    float held = car->input.steering;
    EXPECT_GT(held, 0.0f);
    EXPECT_LE(held, 1.0f);
    car->input.left_key = 0;
    step();
    EXPECT_LT(car->input.steering, held);  // returns towards the centre
    EXPECT_GT(car->input.steering, 0.0f);
    // At speed the lock is narrower: 20 / (|v| + 20).
    car->speed_forward = 20;
    car->input.right_key = 1;
    for (int i = 0; i < 200; ++i) step();
    EXPECT_NEAR(car->input.steering, -0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(car->steer_copy, car->input.steering);
}
