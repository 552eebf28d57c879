// The exhaust's puffs: when the throttle opens wide or the gear changes under it, for a quarter of a second.
#include <gtest/gtest.h>

#include "physics/exhaust_puff.h"

namespace {

struct Step {
    float throttle;
    int32_t gear;
    bool smokes;
};

// Steps of 1/8 s from a fresh model (gear 2 = first forward gear, 1 = neutral).
void run(const char* name, std::initializer_list<Step> steps) {
    ExhaustPuff puff;
    int i = 0;
    for (const Step& s : steps) EXPECT_EQ(puff.step(s.throttle, s.gear, 0.125f), s.smokes) << name << " step " << i++;
}

}  // namespace

TEST(ExhaustPuff, SmokesForAMomentWhenTheLoadComesOnThenBurnsClean) {
    run("pulling away", {{1.0f, 2, true}, {1.0f, 2, true}, {1.0f, 2, false}, {1.0f, 2, false}});
    run("idling", {{0.05f, 1, false}, {0.3f, 2, false}, {0.5f, 2, false}});
    run("throttle reopened", {{1.0f, 2, true}, {0.2f, 2, false}, {1.0f, 2, true}, {1.0f, 2, true}});
    run("lifted mid-puff", {{1.0f, 3, true}, {0.0f, 3, false}, {0.0f, 3, false}});
    // A change of gear with the throttle held starts a new puff.
    run("gear change", {{1.0f, 2, true}, {1.0f, 2, true}, {1.0f, 2, false}, {1.0f, 3, true}, {1.0f, 3, true},
                        {1.0f, 3, false}});
}
