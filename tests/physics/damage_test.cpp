// The truck's damage channels and wear: impacts by where they strike, the setters, the 22-value
// state, the brake factors and each channel's effect on the truck.
#include <cmath>
#include <limits>

#include "drive_env.h"
#include "engine/application.h"
#include "engine/frame_timing.h"

using Damage = DriveEnv;

namespace {

struct ImpactCase {
    const char* name;
    T_Vector point;
    float hit;
    // Expected values of the channels; the rest stay 0.
    std::vector<std::pair<int, float>> values;
};

void expect_values(const _Car_V& car, const std::vector<std::pair<int, float>>& values) {
    for (int c = 0; c < MAX_CARVDAMAGE; ++c) {
        float want = 0;
        for (const auto& [i, v] : values)
            if (i == c) want = v;
        EXPECT_NEAR(car.damage[c].value, want, 1e-5f) << "channel " << c;
        EXPECT_EQ(car.damage[c].level, int(float(car.damage[c].top_level) * car.damage[c].value)) << "channel " << c;
    }
}

// A wheel's four channels after a hit h on that wheel of a fresh truck (the signed one goes negative).
std::vector<std::pair<int, float>> wheel(int j, float h) {
    const float v = h * 0.05f;
    return {{2 + j, v}, {6 + j, -v}, {10 + j, v}, {14 + j, v}};
}

std::vector<std::pair<int, float>> join(std::vector<std::vector<std::pair<int, float>>> parts) {
    std::vector<std::pair<int, float>> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST_F(Damage, ImpactsDamageTheChannelsByWhereTheyStrike) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float g = 1.0f / 30.0f;
    const std::vector<ImpactCase> cases = {
        {"below 2.0", T_Vector(0, 5, 0), 1.99f, {}},
        {"not a number", T_Vector(0, 5, 0), nan, {}},
        {"roof", T_Vector(0.5f, 0.5f, 2), 5, {}},
        {"underside", T_Vector(0.5f, -0.5f, -2), 5, {}},
        {"pure side", T_Vector(2, 0, 0), 5, {}},
        // h = 2: engine 4 x 0.05 stays below a third (level 0).
        {"frontal 3.0", T_Vector(0, 5, 0), 3, join({{{0, 0.2f}, {1, 2 * 0.0333333f}}, wheel(0, 1), wheel(1, 1)})},
        // h = 20: the engine jumps only to just past its next level.
        {"frontal 21", T_Vector(0, 5, 0), 21,
         join({{{0, 1.0001f / 3}, {1, 0.6666666f}}, {{2, 0.5f}, {6, -0.5f}, {10, 0.5f}, {14, 0.5f}},
               {{3, 0.5f}, {7, -0.5f}, {11, 0.5f}, {15, 0.5f}}})},
        // Wheel 1 takes the full h, both front wheels h/4 more.
        {"front corner right", T_Vector(2, 1.5f, 0), 3,
         {{0, 0.05f}, {1, g}, {2, 0.025f}, {6, -0.025f}, {10, 0.025f}, {14, 0.025f}, {3, 0.125f}, {7, -0.125f},
          {11, 0.125f}, {15, 0.125f}}},
        {"rear", T_Vector(0, -5, 0), 3, join({wheel(2, 1), wheel(3, 1)})},
        {"rear corner left", T_Vector(-2, -3, 0), 3, wheel(2, 2)},
        {"rear corner right", T_Vector(2, -3, 0), 3, wheel(3, 2)},
    };
    for (const ImpactCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto car = make_truck();
        car->add_impact_damage(c.point, c.hit);
        expect_values(*car, c.values);
    }
    // With the damage switch off nothing counts.
    auto car = make_truck();
    car->input.damage_enabled = 0;
    car->add_impact_damage(T_Vector(0, 5, 0), 10);
    expect_values(*car, {});
}

TEST_F(Damage, SettersKeepTheirRanges) {
    auto car = make_truck();
    car->set_damage_value(0, -0.5f);
    car->set_damage_value(0, 1.5f);
    car->set_damage_value(19, 0.5f);
    car->set_damage_value(-1, 0.5f);
    car->set_damage_value(0, std::numeric_limits<float>::quiet_NaN());
    expect_values(*car, {});
    car->set_damage_level(CARVDAMAGE_STEERING, -2);
    EXPECT_FLOAT_EQ(car->damage[CARVDAMAGE_STEERING].value, -1.0f);
    car->set_damage_level(CARVDAMAGE_STEERING, 3);
    EXPECT_EQ(car->damage[CARVDAMAGE_STEERING].level, -2);
    // The signed channels take their negative values, as impacts make them.
    car->set_damage_value(CARVDAMAGE_SIGNED_FL + 1, -0.6f);
    EXPECT_EQ(car->damage[CARVDAMAGE_SIGNED_FL + 1].level, -1);
    car->input.damage_enabled = 0;
    car->set_damage_level(0, 2);
    car->set_damage_value(1, 0.5f);
    EXPECT_EQ(car->damage[0].level, 0);
    EXPECT_EQ(car->damage[1].value, 0.0f);
}

TEST_F(Damage, StateRoundTripsAndBadStatesAreRefusedWhole) {
    auto car = make_truck();
    float state[kCarvStateCount];
    car->brake_work = 12.0;
    ASSERT_EQ(car->get_state(state, kCarvStateCount), kCarvStateCount);
    for (int i = 0; i < MAX_CARVDAMAGE; ++i) EXPECT_EQ(state[i], 0.0f);
    EXPECT_EQ(state[MAX_CARVDAMAGE + 2], 12.0f);

    car->add_impact_damage(T_Vector(0, 5, 0), 8);  // signed channels go negative
    car->set_damage_level(CARVDAMAGE_STEERING, -1);
    car->odometer = 1234.5;
    car->tyre_distance = 321;
    car->brake_work = 5000;
    ASSERT_EQ(car->get_state(state, kCarvStateCount), kCarvStateCount);
    ASSERT_LT(state[CARVDAMAGE_SIGNED_FL], 0.0f);
    auto copy = make_truck();
    ASSERT_EQ(copy->set_state(state, kCarvStateCount), kCarvStateCount);
    float back[kCarvStateCount];
    copy->get_state(back, kCarvStateCount);
    for (int i = 0; i < kCarvStateCount; ++i) EXPECT_EQ(back[i], state[i]) << i;
    EXPECT_NEAR(copy->brake_efficiency, 0.55f, 1e-6f);

    // Bad values anywhere: nothing of the state is taken.
    for (int bad : {0, int(CARVDAMAGE_STEERING), int(MAX_CARVDAMAGE), MAX_CARVDAMAGE + 2}) {
        for (float value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f}) {
            if (value == -1.0f && bad < MAX_CARVDAMAGE) continue;  // a negative channel value is ignored singly
            SCOPED_TRACE(bad);
            auto target = make_truck();
            float wrong[kCarvStateCount];
            std::copy(state, state + kCarvStateCount, wrong);
            wrong[bad] = value;
            EXPECT_EQ(target->set_state(wrong, kCarvStateCount), 0);
            EXPECT_EQ(target->damage[0].value, 0.0f);
            EXPECT_EQ(target->odometer, 0.0);
            EXPECT_EQ(target->brake_efficiency, 1.0f);
        }
    }
    EXPECT_NE(fatal_of([&] { copy->set_state(state, 21); }).find("MAX_CARVDAMAGE"), std::string::npos);
    EXPECT_NE(fatal_of([&] { copy->get_state(state, 23); }).find("MAX_CARVDAMAGE"), std::string::npos);
}

TEST_F(Damage, BrakeWearLowersEfficiencyAndCondition) {
    auto car = make_truck();
    car->input.brake_fade_min = 0.1f;
    car->input.brake_fade_work = 5000.0f;
    car->brake_work = 5000.0;
    car->update_brake_factor();
    EXPECT_NEAR(car->brake_efficiency, 0.55f, 1e-6f);
    EXPECT_NEAR(car->brake_condition, 0.575f, 1e-6f);
    car->reset_BrakeWear();
    EXPECT_FLOAT_EQ(car->brake_efficiency, 1.0f);
    EXPECT_FLOAT_EQ(car->brake_condition, 1.0f);
}

TEST_F(Damage, EachLevelWeakensTheTruckOnTheNextFrame) {
    auto car = make_truck();
    const float torque = car->torque_max_rated, cs = car->static_wheel_force[2], brake = car->brake_strength_rated[1];
    const int gears = car->gear_top_rated;
    const float shift = car->shift_times_rated[2];
    struct Level {
        int engine, gearbox, damper;
        float torque, cs;
        int gears;
        float shift;
    };
    for (const Level& l : {Level{1, 0, 0, torque, cs, gears, shift}, Level{2, 1, 1, torque / 3, cs / 3, gears - 1, shift * 2},
                           Level{3, 2, 2, torque / 12, cs * 0.125f, std::max(1, gears - 3), shift * 5}}) {
        SCOPED_TRACE(l.engine);
        car->set_damage_level(CARVDAMAGE_ENGINE, l.engine);
        car->set_damage_level(CARVDAMAGE_GEARBOX, l.gearbox);
        car->set_damage_level(CARVDAMAGE_DAMPER_FL + 2, l.damper);
        car->set_damage_level(CARVDAMAGE_BRAKE_FL + 1, l.gearbox);
        car->check_damage();
        EXPECT_FLOAT_EQ(car->torque_max, l.torque);
        EXPECT_FLOAT_EQ(car->cs[2], l.cs);
        EXPECT_FLOAT_EQ(car->cs[3], cs);
        EXPECT_EQ(car->gear_top, l.gears);
        EXPECT_FLOAT_EQ(car->shift_time_auto, l.shift);
        EXPECT_FLOAT_EQ(car->brake_strength[1], l.gearbox ? brake * 0.2f : brake);
    }
    // The engine upgrade scales the limit.
    car->set_damage_level(CARVDAMAGE_ENGINE, 0);
    car->engine_factor = 1.25f;
    car->check_damage();
    EXPECT_FLOAT_EQ(car->torque_max, torque * 1.25f);
}

TEST_F(Damage, BrokenRimsSwingTheRadiusAndPullTheSteering) {
    {
        vrApplication app;
        InitDegreeTable(&app);  // fills the sine table; the clock stays the tests' own
        InitDegreeTable(nullptr);
    }
    auto car = make_truck();
    const float r = car->wheel_radius_base[0];
    car->set_damage_value(CARVDAMAGE_RIM_FL, 1.0f);
    float low = 1e9f, high = -1e9f;
    for (int k = 0; k < 72; ++k) {
        car->wheel_spin_angle[0] = -3.1f + 0.086f * float(k);
        car->check_damage();
        low = std::min(low, car->wheel_radius[0]);
        high = std::max(high, car->wheel_radius[0]);
    }
    EXPECT_NEAR(low, r - 0.1f, 0.005f);
    EXPECT_NEAR(high, r + 0.1f, 0.005f);
    EXPECT_FLOAT_EQ(car->wheel_radius[1], car->wheel_radius_base[1]);
    EXPECT_EQ(car->damage[CARVDAMAGE_STEERING].level, 1);  // only the left rim: pulls left
    car->set_damage_value(CARVDAMAGE_RIM_FL, 0.5f);
    car->set_damage_value(CARVDAMAGE_RIM_FL + 1, 1.0f);
    car->check_damage();
    EXPECT_EQ(car->damage[CARVDAMAGE_STEERING].level, -1);
    EXPECT_FLOAT_EQ(car->wheel_radius[0], r);

    // Both rims broken: the pull jumps to one side at full and stays there.
    car->set_damage_value(CARVDAMAGE_RIM_FL, 1.0f);
    car->damage[CARVDAMAGE_STEERING].level = 0;
    car->check_damage();
    const int side = car->damage[CARVDAMAGE_STEERING].level;
    EXPECT_EQ(std::abs(side), 2);
    for (int k = 0; k < 20; ++k) car->check_damage();
    EXPECT_EQ(car->damage[CARVDAMAGE_STEERING].level, side);
    // A pull already to one side goes to the full pull on that side.
    car->set_damage_level(CARVDAMAGE_STEERING, -1);
    car->check_damage();
    EXPECT_EQ(car->damage[CARVDAMAGE_STEERING].level, -2);
    // Repaired: no pull.
    car->set_damage_value(CARVDAMAGE_RIM_FL, 0);
    car->set_damage_value(CARVDAMAGE_RIM_FL + 1, 0);
    car->check_damage();
    EXPECT_EQ(car->damage[CARVDAMAGE_STEERING].level, 0);
}

TEST_F(Damage, ABrokenDamperLetsTheBodyBounceLonger) {
    // Dropped 0.15 m onto the flat ground: how far the body still moves up and down between 1 s
    // and 2 s after the drop, with the dampers whole and with all four at their top level.
    auto bounce = [&](int level) {
        auto car = make_truck();
        frames(*car, 10);
        for (int i = 0; i < 4; ++i) car->set_damage_level(CARVDAMAGE_DAMPER_FL + i, level);
        T_Matrix m = car->body_matrix;
        m.row[3].z += 0.15f;
        car->set_matrix(car->space_node, m);
        float low = 1e9f, high = -1e9f;
        for (int n = 0; n < 100; ++n) {
            frame(*car);
            if (n >= 50) low = std::fmin(low, position(*car).z), high = std::fmax(high, position(*car).z);
        }
        return high - low;
    };
    const float whole = bounce(0), broken = bounce(2);
    EXPECT_GT(broken, 2.0f * whole + 0.002f) << whole << " " << broken;
}
