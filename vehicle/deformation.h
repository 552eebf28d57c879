// One damage key of a truck's body (Deformation), the weights of the whole damage figure, and the
// repair rule that keys and the physics model's damage channels share.
#pragma once

#include <cstdint>

class vrNode;
struct _Car_V;

struct Deformation {
    vrNode* nodes[3] = {};  // "Damage%sKey", "...Key1", "...Key2"; null when the model lacks one
    int32_t stage = 0;
    int32_t count = 1;      // stages above intact
    float value = 0.0f;     // 0..1; stage = trunc(count x value)
    float rate = 0.05f;     // growth of the value per unit of impact

    void set_stage(int32_t i);
    void set_value(float v);
    void add(float a);
    void next_stage();
    // Spends the budget on the key; 1 when the budget ran out here.
    int32_t repair(float* budget, float k);
};

// The repair of one value with its stage and stage count (a key's or a damage channel's).
int32_t repair_value(float& value, int32_t& stage, int32_t count, float* budget, float k);
// The repair of one of the physics model's 19 damage channels; a channel outside 0..18 answers 0.
int32_t repair_channel(_Car_V& car, int channel, float* budget, float k);

// 9 key weights, 19 channel weights (each divided by the raw sum), then the raw sum.
constexpr int kDamageWeights = 29;
extern float DamageWeightTable[kDamageWeights];
void init_damage_weights(float* table);
// The weighted sum of the short damage layout: 9 key values, then 19 channel values.
float DamageWeightedSum(const float* a);

// The nine keys' short names, stage counts and rates, in key order.
struct DamageKeyRow {
    const char* name;
    int32_t count;
    float rate;
};
extern const DamageKeyRow kDamageKeyRows[9];
enum : int { KEY_FRONT = 0, KEY_FC = 1, KEY_FR = 2, KEY_FL = 3, KEY_R = 4, KEY_L = 5, KEY_BR = 6, KEY_BL = 7, KEY_BC = 8 };
