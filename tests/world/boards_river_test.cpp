// The night city's blinking boards and the mountain river: which nodes they find by name and the
// cases they show over scene time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effect_scene.h"
#include "engine/name_registry.h"
#include "scene/node_test.h"
#include "world/effects/boards_river.h"

namespace {

// A case node with a chosen number of lists, registered by name for the test's life.
class Cases : public vrNodeCase {
public:
    Cases(const char* name, int lists, uint32_t shown) : vrNodeCase(name) {
        setListCount(lists);
        selector = shown;
    }
};

class Animated : public ::testing::Test {
protected:
    void SetUp() override {
        previousOwner = name_registry().owner();
        name_registry().set_owner(&owner);
        s.scene.frameLength = 0.125;
    }
    void TearDown() override {
        name_registry().remove_owner(&owner);
        name_registry().set_owner(previousOwner);
    }
    Cases& node(const char* name, int lists, uint32_t shown = 0) {
        nodes.push_back(std::make_unique<Cases>(name, lists, shown));
        name_registry().add(name, nodes.back().get(), NameKind::node);
        return *nodes.back();
    }
    // The case shown by each node after each of n ticks, as one string per node.
    std::vector<std::string> shown(int n, const std::vector<Cases*>& watched) {
        std::vector<std::string> out(watched.size());
        for (int i = 0; i < n; ++i) {
            s.tick();
            for (size_t k = 0; k < watched.size(); ++k) out[k] += char('0' + watched[k]->selector);
        }
        return out;
    }

    int owner = 0;
    void* previousOwner = nullptr;
    EffectScene s;
    std::vector<std::unique_ptr<Cases>> nodes;
};

TEST_F(Animated, BoardsBlinkEveryHalfSecondStartingWithCaseZero) {
    Cases& a = node("reklama_a", 2, 1);
    Cases& b = node("reklama_b", 2, 1);
    node("poster", 2, 1);
    // The route's material and picture of the boards carry the same prefix and are no nodes.
    int material = 0, image = 0;
    name_registry().add("reklama1", &material);
    name_registry().add("reklama1.txr", &image);
    auto* boards = new _CarReklama(&s.scene, "reklama", 20);
    EXPECT_EQ(boards->nodes.size(), 2u);
    for (vrNode* n : boards->nodes) EXPECT_TRUE(n == &a || n == &b);
    boards->post_restart(1);
    // Tick i runs at (i - 1) x 0.125 s: the first switch at 0.625 s, the next once 1.125 s is passed.
    EXPECT_EQ(shown(12, {&a, &b}), (std::vector<std::string>{"111110000011", "111110000011"}));
    auto* capped = new _CarReklama(&s.scene, "reklama", 1);
    EXPECT_EQ(capped->nodes.size(), 1u);
}

TEST_F(Animated, BoardsWithoutNodesStillRunEveryTick) {
    auto* boards = new _CarReklama(&s.scene, "reklama", 20);
    EXPECT_TRUE(boards->nodes.empty());
    boards->post_restart(1);
    s.tick(10);
    EXPECT_EQ(boards->count_requests(), 1);
}

TEST_F(Animated, TheRiverCyclesItsPhasesAndSkipsWhatTheRouteLacks) {
    struct Name {
        int i;
        const char* name;
    };
    for (const Name& n : {Name{0, "KS004"}, Name{5, "KS902"}, Name{6, "KS200_0"}, Name{9, "KS200_3"},
                          Name{10, "KS201_0"}, Name{49, "KS210_3"}}) {
        char name[16];
        River::node_name(n.i, name);
        EXPECT_STREQ(name, n.name) << n.i;
    }
    Cases& four = node("KS004", 4);
    Cases& last = node("KS210_3", 4);
    Cases& two = node("KS901", 2);  // fewer cases: out-of-range phases leave it as it is
    int sound = 0;
    name_registry().add("KS900", &sound);  // a name of another kind is no river node
    auto* river = new River(&s.scene);
    EXPECT_EQ(river->nodes[0], &four);
    EXPECT_EQ(river->nodes[1], nullptr);
    EXPECT_EQ(river->nodes[3], nullptr);
    river->post_restart(1);
    // Switches at 0.25, 0.5 and 0.75 s (ticks 3, 5, 7).
    EXPECT_EQ(shown(8, {&four, &last, &two}), (std::vector<std::string>{"00112233", "00112233", "00111111"}));
}

}  // namespace
