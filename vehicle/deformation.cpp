// The damage key's operations, the damage weights and the shared repair rule.
#include "vehicle/deformation.h"

#include <cmath>

#include "physics/car_v.h"

// Holds damage as a fraction paired with a whole stage, the truncated product of stage count and
// fraction. Impacts raise the pair and repairs lower it against a shared budget, while a weight
// table condenses keys and channels into one figure.
const DamageKeyRow kDamageKeyRows[9] = {{"1", 4, 0.1f},  {"FC", 3, 0.05f}, {"FR", 3, 0.1f},
                                        {"FL", 3, 0.1f}, {"R", 1, 0.05f},  {"L", 1, 0.05f},
                                        {"BR", 3, 0.1f}, {"BL", 3, 0.1f},  {"BC", 1, 0.1f}};

float DamageWeightTable[kDamageWeights];

namespace {
// Initialising this constant fills the weight table at start-up, without an explicit call.
[[maybe_unused]] const bool g_weights_ready = (init_damage_weights(DamageWeightTable), true);

int32_t stage_of(float value, int32_t count) { return int32_t(float(count) * value); }
}  // namespace

void init_damage_weights(float* w) {
    static const float raw[28] = {0, 2, 1.5f, 1.5f, 1, 1, 1, 1, 1,  // keys
                                  5, 4, 2, 2, 2, 2, 0, 0, 0, 0,     // channels 0..9
                                  1, 1, 1, 1, 1, 1, 1, 1, 0};       // channels 10..18
    float sum = 0;
    for (float r : raw) sum += r;
    // The raw weights add up to 35, so the second key's 2 becomes about 0.057.
    for (int i = 0; i < 28; ++i) w[i] = raw[i] / sum;
    w[28] = sum;
}

float DamageWeightedSum(const float* a) {
    float s = 0;
    for (int i = 0; i < 28; ++i) s += DamageWeightTable[i] * a[i];
    return s;
}

void Deformation::set_stage(int32_t i) {
    if (i < 0 || i > count) return;
    stage = i;
    value = float(stage) / float(count);
}

void Deformation::set_value(float v) {
    // Also refuses NaN: a value from a profile or a peer that is no number changes nothing.
    if (!(v >= 0.0f && v <= 1.0f)) return;
    value = v;
    stage = stage_of(value, count);
}

void Deformation::add(float a) {
    const float candidate = value + a * rate;
    const int32_t next = stage < count ? stage + 1 : count;
    const float boundary = float(next) / float(count);
    // One call climbs at most one stage, however hard the impact. The factor lifts the value just
    // past the boundary so that truncation reaches the new stage: from 0 with count 3, a heavy hit
    // gives about 0.33337, stage 1.
    value = candidate > boundary ? boundary * 1.0001f : candidate;
    if (value > 1.0f) value = 1.0f;
    stage = stage_of(value, count);
}

void Deformation::next_stage() {
    stage = stage + 1;
    if (stage < 0) stage = 0;
    // Stepping past the last stage wraps round to intact.
    if (stage > count) stage = 0;
    value = float(stage) / float(count);
}

int32_t repair_value(float& value, int32_t& stage, int32_t count, float* budget, float k) {
    if (*budget == 0.0f) return 0;
    // A zero price repairs fully and leaves the budget alone, yet answers 1.
    if (k == 0.0f) {
        value = 0;
        stage = 0;
        return 1;
    }
    const float cost = value * k;
    // A budget that covers the cost exactly still answers 0; the next call then stops at the empty
    // budget.
    if (std::fabs(cost) <= *budget) {
        *budget -= std::fabs(cost);
        value = 0;
        stage = 0;
        return 0;
    }
    if (cost > 0) {
        // The remaining budget buys a partial repair: value 0.5, k 100 and budget 20 leave 0.3,
        // which is stage 1 of 4.
        value -= *budget / k;
        if (value < 0) value = 0;
    } else {
        value += *budget / k;
        if (value > 0) value = 0;
    }
    stage = stage_of(value, count);
    *budget = 0;
    return 1;
}

int32_t Deformation::repair(float* budget, float k) { return repair_value(value, stage, count, budget, k); }

int32_t repair_channel(_Car_V& car, int channel, float* budget, float k) {
    if (channel < 0 || channel >= MAX_CARVDAMAGE) return 0;
    CarvDamage& d = car.damage[channel];
    return repair_value(d.value, d.level, d.top_level, budget, k);
}
