// The damage key's stage rules, the repair that keys and channels share, and the damage weights.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vehicle/deformation.h"

namespace {

// Exercises a damage key, whose value is kept together with a whole-number stage of about count
// times value, and the table that weighs damage into one total. The helper sets count before the
// value because the stage is worked out from both. The tests change a key through direct setting,
// hits, stage steps and budgeted repair, checking each time that value and stage still agree.
Deformation key(int count, float rate = 0.1f, float value = 0) {
    Deformation d;
    d.count = count;
    d.rate = rate;
    d.set_value(value);
    return d;
}

}  // namespace

TEST(Deformation, SetValueTakesOnlyValuesInsideZeroToOne) {
    struct Case {
        float value;
        float want_value;
        int want_stage;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The stage is cut down, not rounded: 4 * 0.999 gives 3, and only a full 1.0 reaches 4.
    // Refused values, NaN included, leave the starting 0.5 and its stage 2.
    const Case cases[] = {{1.0f, 1.0f, 4},  {0.999f, 0.999f, 3}, {0.0f, 0.0f, 0},
                          {1.0001f, 0.5f, 2}, {-0.1f, 0.5f, 2},   {nan, 0.5f, 2}};
    for (const Case& c : cases) {
        Deformation d = key(4, 0.1f, 0.5f);
        d.set_value(c.value);
        EXPECT_FLOAT_EQ(d.value, c.want_value) << c.value;
        EXPECT_EQ(d.stage, c.want_stage) << c.value;
    }
}

TEST(Deformation, OneAddMovesAKeyAtMostOneStage) {
    Deformation d = key(3, 0.1f);
    d.add(100);
    // The hit is capped just past the boundary at 1/3, so that the truncated stage is surely 1.
    EXPECT_NEAR(d.value, 1.0001f / 3, 1e-6);
    EXPECT_EQ(d.stage, 1);
    d.add(0.1f);  // a small hit stays below the next boundary
    EXPECT_NEAR(d.value, 1.0001f / 3 + 0.01f, 1e-6);
    EXPECT_EQ(d.stage, 1);

    Deformation last = key(3, 0.1f, 1.0f);
    last.add(100);
    EXPECT_FLOAT_EQ(last.value, 1.0f);
    EXPECT_EQ(last.stage, 3);
}

TEST(Deformation, SetStageAndNextStage) {
    Deformation d = key(3);
    // With count 3 the valid stages are 0 to 3; others are ignored, not clamped.
    d.set_stage(4);
    EXPECT_EQ(d.stage, 0);
    d.set_stage(-1);
    EXPECT_EQ(d.stage, 0);
    d.set_stage(3);
    EXPECT_EQ(d.stage, 3);
    EXPECT_FLOAT_EQ(d.value, 1.0f);
    // Stepping on from the last stage wraps round to 0.
    d.next_stage();
    EXPECT_EQ(d.stage, 0);
    EXPECT_FLOAT_EQ(d.value, 0.0f);
    d.next_stage();
    EXPECT_EQ(d.stage, 1);
    EXPECT_NEAR(d.value, 1.0f / 3, 1e-6);
}

TEST(Deformation, RepairSpendsTheBudgetTowardsZero) {
    struct Case {
        float value, budget, k;
        float want_value, want_budget;
        // Not a success flag: 0 is returned both when paid in full and when there is no budget.
        int want_result;
    };
    const Case cases[] = {
        {0.3f, 0.5f, 1.0f, 0.0f, 0.2f, 0},   // paid in full
        {0.8f, 0.5f, 1.0f, 0.3f, 0.0f, 1},   // paid in part
        {0.8f, 0.0f, 1.0f, 0.8f, 0.0f, 0},   // no budget: nothing
        {0.8f, 0.5f, 0.0f, 0.0f, 0.5f, 1},   // no cost: free and the budget stays
        {-0.8f, 0.5f, 1.0f, -0.3f, 0.0f, 1}, // a negative value moves up to 0
    };
    for (const Case& c : cases) {
        Deformation d = key(3);
        // Written directly because set_value would refuse the negative case.
        d.value = c.value;
        d.stage = int(3 * c.value);
        float budget = c.budget;
        EXPECT_EQ(d.repair(&budget, c.k), c.want_result) << c.value << " " << c.k;
        EXPECT_NEAR(d.value, c.want_value, 1e-6) << c.value << " " << c.k;
        EXPECT_NEAR(budget, c.want_budget, 1e-6) << c.value << " " << c.k;
        EXPECT_EQ(d.stage, int(3 * d.value)) << c.value << " " << c.k;
    }
}

TEST(DamageWeights, TheWeightsAddUpToOneOverARawSumOf35) {
    float sum = 0;
    for (int i = 0; i < 28; ++i) sum += DamageWeightTable[i];
    EXPECT_NEAR(sum, 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(DamageWeightTable[28], 35.0f);
    EXPECT_FLOAT_EQ(DamageWeightTable[0], 0.0f);           // key "1"
    EXPECT_FLOAT_EQ(DamageWeightTable[1], 2.0f / 35);      // key "FC"
    EXPECT_FLOAT_EQ(DamageWeightTable[9], 5.0f / 35);      // channel 0
    // Channels follow the nine keys, so channel 18 is entry 27, the last weight before the raw
    // sum.
    EXPECT_FLOAT_EQ(DamageWeightTable[9 + 18], 0.0f);      // channel 18
    float all[28];
    for (float& a : all) a = 1.0f;
    EXPECT_NEAR(DamageWeightedSum(all), 1.0f, 1e-5);
}
