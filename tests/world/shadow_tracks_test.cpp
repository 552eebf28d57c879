// The shadow set's slots and matrices, and the tyre tracks' slot states, marks and room rings.
#include <gtest/gtest.h>

#include <cmath>

#include "../engine/core_fixture.h"
#include "effect_scene.h"
#include "scene/node_call.h"
#include "scene/segment.h"
#include "world/effects/shadow_set.h"
#include "world/effects/tyre_tracks.h"

namespace {

// The product's order matters: heading, then the two tilts, then the translation, which lifts the
// shadow 0.1 above p.
T_Matrix expected_placement(const T_Vector& p, double heading, double a, double b) {
    T_Matrix z, y, x, t;
    T_Matrix::rotation_z(z, float(heading));
    T_Matrix::rotation_y(y, float(b));
    T_Matrix::rotation_x(x, float(a));
    T_Matrix::translation(t, p + T_Vector(0, 0, 0.1f));
    return z * y * x * t;
}

void expect_matrix(const T_Matrix& got, const T_Matrix& want) {
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(got.row[r].x, want.row[r].x, 1e-5) << r;
        EXPECT_NEAR(got.row[r].y, want.row[r].y, 1e-5) << r;
        EXPECT_NEAR(got.row[r].z, want.row[r].z, 1e-5) << r;
    }
}

// The tilts come from the light's direction scaled to unit length. For (0, 1, 1) the y part is
// sqrt(0.5), whose arcsine is a quarter of pi, so a is -pi/4 and b stays pi/2. Light from straight
// above and straight below gives the same angles.
TEST(ShadowSet, MatricesFollowTheLight) {
    struct Case {
        T_Vector light;
        double a, b;
    };
    const T_Vector p(3, 4, 5);
    const Case cases[] = {{T_Vector(0, 0, -1), -kPi / 2, kPi / 2},
                          {T_Vector(0, 0, 1), -kPi / 2, kPi / 2},
                          {T_Vector(0, 1, 1), std::asin(std::sqrt(0.5)) - kPi / 2, kPi / 2},
                          {T_Vector(1, 0, 1), -kPi / 2, kPi / 2 - std::asin(std::sqrt(0.5))}};
    for (const Case& c : cases) {
        T_Matrix m;
        ASSERT_TRUE(ShadowSystem::placement(p, c.light, 0.5, m));
        expect_matrix(m, expected_placement(p, 0.5, c.a, c.b));
    }
    T_Matrix m;
    // A light almost level with the ground has no usable projection, so placement reports false.
    EXPECT_FALSE(ShadowSystem::placement(p, T_Vector(1, 0, 0.000001f), 0.0, m));
}

TEST(ShadowSet, SlotsFillPlaceShowAndRefuse) {
    vrNodeSpace base("ShadowSpace");
    vrNodeSpace parent("parent");
    vrNodeSpace model("model");
    // The radius is set so that the check on the call node's sphere below can tell a copied value
    // from a default one.
    model.sphere.radius = 2.0f;
    {
        ShadowSystem set(&base, 1.0, 1.0, 2);
        EXPECT_EQ(set.add(-1, &parent, &model), 0);
        EXPECT_EQ(set.add(-1, &parent, &model), 1);
        EXPECT_EQ(set.add(-1, &parent, &model), -1);  // full: nothing made, the count still grows
        EXPECT_EQ(set.used, 3);
        EXPECT_EQ(set.add(5, &parent, &model), -1);
        int children = 0;
        for (vrNode* n = parent.getList(0); n; n = n->nextNode()) ++children;
        EXPECT_EQ(children, 2);
        EXPECT_EQ(set.calls[1]->called, &model);
        EXPECT_EQ(set.calls[1]->sphere.radius, 2.0f);

        const T_Vector down(0, 0, -1);
        const T_Matrix want = expected_placement(T_Vector(1, 2, 3), 0.3, -kPi / 2, kPi / 2);
        // A slot number of 0 or more moves only that slot's space; slot 0 must still hold its
        // initial matrix.
        set.render(T_Vector(1, 2, 3), down, 0.3, 1);
        expect_matrix(set.spaces[1]->local, want);
        expect_matrix(set.spaces[0]->local, T_Matrix());
        // Slot -1 writes to the base space handed to the constructor and leaves the slots' own
        // spaces alone.
        set.render(T_Vector(1, 2, 3), down, 0.3, -1);
        expect_matrix(base.local, want);
        expect_matrix(set.spaces[0]->local, T_Matrix());
        // Slot -2 writes to the slots' own spaces, seen here on slot 0, which nothing had moved so
        // far.
        set.render(T_Vector(1, 2, 3), down, 0.3, -2);
        expect_matrix(set.spaces[0]->local, want);
        // Slots outside the set, and a light along the ground, change nothing.
        const T_Matrix before = set.spaces[0]->local;
        // The position and heading differ from those used before, so a stray write would show in
        // the comparisons below.
        for (int slot : {-3, 2, 7}) set.render(T_Vector(9, 9, 9), down, 1.0, slot);
        set.render(T_Vector(9, 9, 9), T_Vector(1, 0, 0), 1.0, -2);
        expect_matrix(set.spaces[0]->local, before);
        expect_matrix(base.local, want);

        set.show(0);
        EXPECT_TRUE(set.calls[0]->hidden() && set.calls[1]->hidden());
        set.show(1);
        EXPECT_FALSE(set.calls[0]->hidden() || set.calls[1]->hidden());
        expect_matrix(set.spaces[0]->local, before);
    }
    EXPECT_EQ(parent.getList(0), nullptr);  // the set takes its shadows with it
    // With no slots at all, render and show must do nothing and add must refuse even slot 0.
    ShadowSystem empty(&base, 1.0, 1.0, 0);
    empty.render(T_Vector(), T_Vector(0, 0, -1), 0.0, 0);
    empty.show(0);
    EXPECT_EQ(empty.add(0, &parent, &model), -1);
}

// The scene is declared before the tracks, so it is destroyed after them and the pointer given to
// init stays valid for as long as they live. The material "trace" stands second, so a lookup that
// fell back to index 0 would be noticed.
class Tracks : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        tracks.init(4, "trace", &s.scene);
    }
    // One report of slot 0 at x, advancing the frame.
    void report(float x, float y = 0.0f, vrNode* hit = nullptr, double width = 0.5, int slot = 0) {
        tracks.addWheelMarks(T_Vector(x, y, 0), hit ? hit : &s.room, slot, width);
        // Moving the counter after each report puts successive calls in successive frames, which a
        // mark needs in order to go on growing.
        ++s.scene.module->frameCounter;
    }
    int marks() const { return s.children(); }
    EffectScene s{0, {"shadow", "trace"}};
    traceSystem tracks;
};

// The steps build on each other, all in slot 0. State 1 holds a start point without a mark, state
// 2 a growing mark. A break makes the breaking point the new start, so after the end at 3.0 the
// report at 3.5 is already far enough away to lay the second mark.
TEST_F(Tracks, SlotsStartGrowAndBreakOff) {
    EXPECT_EQ(tracks.materialIndex, 1);
    struct Step {
        float x, y;
        int state, marks;
    };
    const Step steps[] = {
        {0.0f, 0, 1, 0},    // start point
        {0.05f, 0, 1, 0},   // creeping below 0.1: nothing yet
        {0.12f, 0, 2, 1},   // past 0.1 from the start: a mark, growing
        {1.0f, 0, 2, 1},    // grows
        {2.0f, 0.3f, 2, 1},  // 0.3 off the line: still the same mark
        {3.0f, 0.9f, 1, 1},  // more than 0.5 off: ends, a new start here
        {3.5f, 0.9f, 2, 2},  // the next mark
        {3.2f, 0.9f, 1, 2},  // rolling backwards ends it
    };
    for (const Step& st : steps) {
        report(st.x, st.y);
        EXPECT_EQ(tracks.state[0], st.state) << st.x;
        EXPECT_EQ(marks(), st.marks) << st.x;
    }
}

TEST_F(Tracks, AMarkIsAQuadAsWideAsTheTrackAndGrowsAtItsFarEnd) {
    report(0.0f);
    report(1.0f);
    auto* m = static_cast<vrNodeSegment*>(s.room.getList(0));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->vertices.count, 4u);
    const vrVert* v = m->vertices.vertices;
    // From (0,0,0.1) to (1,0,0.1), width 0.5: s = (1,0,0) x (0,0,1) x 0.5 = (0,-0.5,0).
    EXPECT_NEAR(v[0].position.y, 0.25f, 1e-6);
    EXPECT_NEAR(v[1].position.y, -0.25f, 1e-6);
    EXPECT_NEAR(v[2].position.x, 1.0f, 1e-6);
    EXPECT_NEAR(v[2].position.z, 0.1f, 1e-6);
    // The texture runs by length over width: 1 / 0.5 = 2 here, and 3 / 0.5 = 6 once the mark has
    // grown.
    EXPECT_NEAR(v[2].v, 2.0f, 1e-6);
    EXPECT_EQ(m->faces[0].material, 1);
    // Growth moves the far edge of the same quad, so v, taken before this report, shows the new
    // positions.
    report(3.0f);
    EXPECT_NEAR(v[2].position.x, 3.0f, 1e-6);
    EXPECT_NEAR(v[3].position.x, 3.0f, 1e-6);
    EXPECT_NEAR(v[2].v, 6.0f, 1e-6);  // from the near edge
    EXPECT_NEAR(v[0].position.x, 0.0f, 1e-6);
}

TEST_F(Tracks, AGapOfTwoFramesStartsANewMark) {
    report(0.0f);
    report(1.0f);
    // The report adds one frame and this line another, so the next report comes two frames after
    // the last and only sets a start point.
    ++s.scene.module->frameCounter;  // a frame without a report
    report(2.0f);
    EXPECT_EQ(tracks.state[0], 1);
    EXPECT_EQ(marks(), 1);
    report(3.0f);
    EXPECT_EQ(marks(), 2);
}

// Each round of the loop lays exactly one mark, since the extra frame steps turn the first two
// reports into mere starts. With slot 0's mark that makes 51, one more than the room keeps, so the
// oldest goes and its place in the ring is reused.
TEST_F(Tracks, TheRoomKeepsItsLastFiftyMarksAndAGrowingSlotLetsGo) {
    // Slot 0 grows the ring's first mark; slot 1 lays 50 short ones after it.
    report(0.0f, 0, nullptr, 0.5, 0);
    report(1.0f, 0, nullptr, 0.5, 0);
    vrNode* first = s.room.marks[0];
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 50; ++i) {
        // Each pair of reports far apart: a new start, then a mark.
        report(100.0f + 10.0f * float(i), 50.0f, nullptr, 0.5, 1);
        ++s.scene.module->frameCounter;
        report(100.0f, 50.0f, nullptr, 0.5, 1);
        report(100.5f, 50.0f, nullptr, 0.5, 1);
        ++s.scene.module->frameCounter;
    }
    EXPECT_EQ(marks(), 50);
    EXPECT_NE(s.room.marks[0], first);
    EXPECT_EQ(tracks.state[0], 1);  // its mark was removed
    // The slot must drop its pointer along with the mark, or its next report would grow a node the
    // room has already removed.
    EXPECT_EQ(tracks.mark[0], nullptr);
}

// Three reports a unit apart would leave a mark in an ordinary slot, so a count of 0 is down to
// the case's one fault. The loose space belongs to no room, so there is no ring to hold a mark.
TEST_F(Tracks, NoMarksOffNoRoomNoWidthOrOutsideTheSlots) {
    struct Case {
        const char* what;
        bool off;
        bool inRoom;
        double width;
        int slot;
    };
    vrNodeSpace loose("loose");
    for (const Case& c : {Case{"off", true, true, 0.5, 0}, Case{"no room", false, false, 0.5, 0},
                          Case{"no width", false, true, 0.0, 0}, Case{"negative width", false, true, -1.0, 0},
                          Case{"slot 4", false, true, 0.5, 4}, Case{"slot -1", false, true, 0.5, -1}}) {
        tracks.set_off(c.off);
        // Resetting the slots keeps a start point left by one case from turning into a mark in the
        // next.
        tracks.resetAll();
        for (float x : {0.0f, 1.0f, 2.0f}) report(x, 0, c.inRoom ? static_cast<vrNode*>(&s.room) : &loose, c.width, c.slot);
        EXPECT_EQ(marks(), 0) << c.what;
    }
    tracks.set_off(true);
    EXPECT_EQ(tracks.state[0], 0);
    // Switching the tracks back on needs no new init: a start and one report beyond 0.1 lay a mark
    // again.
    tracks.set_off(false);
    report(0.0f);
    report(1.0f);
    EXPECT_EQ(marks(), 1);
}

// The material is looked up by name during init, and a name the module lacks ends the process
// instead of yielding an index.
TEST_F(Tracks, AMissingMaterialIsFatal) {
    traceSystem other;
    EXPECT_NE(EXIT_CODE_OF(other.init(4, "nosuch", &s.scene)), -1);
}

}  // namespace
