// The box collision step and the move step: a clear trial, a landing, a box pressed in on every
// pass, nested calls, the other item a hit names, resting flat, slowing on level ground, the
// wake-ups and the support a box touches.
#include <cmath>

#include "cube_box.h"

using namespace collision_test;
using namespace carm;

namespace {

// Each test starts and ends with the moving items reset, because that state is shared between
// tests. The clock starts at 100 and advances by a fixed step, so recorded times can be checked
// exactly.
class BoxStep : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(20);
        sim_time::reset_clock(100.0);
    }
    void TearDown() override {
        sim_time::set_fixed_step(0);
        _MovingItem::Moving_Reset();
        // Hooks or settings a test leaves in this shared object would carry over to the next one,
        // so a default object replaces them.
        moving_box_net() = MovingBoxNet();
        FatalCatcher::TearDown();
    }
    LevelYard yard;
    // The fixed step of 20 ms in seconds; the two must stay equal.
    static constexpr float dt = 0.02f;
};

// Compares row by row, so a failure names the row that differs. Callers pass a tolerance of 0
// where the pose must come back untouched and not merely close.
void expect_pose(const T_Matrix& got, const T_Matrix& want, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r) expect_near(got.row[r], want.row[r], tol, "row " + std::to_string(r));
}

// Puts the active points through the current pose and keeps the smallest z. With no active points
// it returns 1e9, which would pass a check that the box is above the ground.
float lowest_corner(_MovingBox& b) {
    float low = 1e9f;
    for (int i = 0; i < b.active_count(); ++i) low = std::min(low, point_through(b.matrix, b.active_points()[i]).z);
    return low;
}

}  // namespace

TEST_F(BoxStep, AClearTrialEndsAtTheStepPose) {
    Cube cube(&yard.room, T_Vector(0, 0, 5));
    cube->step_translation = T_Vector(0.1f, 0, -0.05f);
    cube->step_rotation = T_Vector(0, 0, 0.2f);
    // Worked out before the collide call, since that call changes the pose the expectation is
    // compared with.
    const T_Matrix want = cube->step_pose(cube->step_rotation, cube->step_translation);
    EXPECT_EQ(cube->collide(0), 0);
    expect_pose(cube->matrix, want);
    EXPECT_EQ(cube->contact_flags & 1, 0);
    EXPECT_NEAR(want.row[0].y, std::sin(0.2f), 1e-6) << "a positive turn about z turns x toward y";

    // The rotation vector read back from a pose gives the same pose.
    T_Vector t, r;
    _MovingBox::rederive_step(want, cube->prev_matrix, cube->prev_inv_matrix, t, r);
    expect_near(t, cube->step_translation, 1e-6f);
    expect_near(r, cube->step_rotation, 1e-5f);
}

TEST_F(BoxStep, DetailZeroMovesFreelyThroughTheGround) {
    Cube cube(&yard.room, T_Vector(0, 0, 0.6f));
    cube->box_mode = 0;
    cube->set_velocity(T_Vector(0, 0, -10));
    cube->set_angular_velocity(T_Vector(1, 0, 0));
    // The step is velocity times dt: 1 * 0.02 = 0.02 rad about x and -10 * 0.02 = -0.2 down,
    // enough to carry the cube's underside from 0.1 above the road to below it.
    const T_Matrix want = cube->step_pose(T_Vector(dt, 0, 0), T_Vector(0, 0, -0.2f));
    EXPECT_EQ(cube->move(dt, 0), 0);
    expect_pose(cube->matrix, want);
}

TEST_F(BoxStep, ALandingBoxStopsOnTheRoad) {
    Cube cube(&yard.room, T_Vector(0, 0, 0.6f));
    cube->set_velocity(T_Vector(0, 0, -5));
    // collide takes its displacement from step_translation, so it is set by hand here: -5 * 0.02 =
    // -0.1, just the gap under the cube.
    cube->step_translation = cube->velocity * dt;
    EXPECT_EQ(cube->collide(0), 1);
    EXPECT_EQ(cube->contact_flags & 1, 1);
    EXPECT_EQ(cube->step_report & 16, 16) << "a world contact";
    EXPECT_GE(lowest_corner(*cube), -1e-4f);
    EXPECT_LT(cube->velocity.z, 5.0f) << "no faster away than it came";
}

TEST_F(BoxStep, PressedInOnEveryPassItStaysAtItsStartPose) {
    // The ground answers every query; a copy of another station's box in a nested call takes no
    // response, so its velocity keeps the tangent and leaves the surface at 0.002.
    vrNodeRoom room("room_002");
    add(room, {tree("road_002", {new ScriptedGround({T_Vector(0, 0, 1)})})});
    Cube cube(&room, T_Vector(0, 0, 0.5f));
    cube->net_slave = 1;
    cube->set_velocity(T_Vector(1, 0, -2));
    cube->step_translation = cube->velocity * dt;
    const T_Matrix start = cube->prev_matrix;
    EXPECT_EQ(cube->collide(BOX_STEP_NESTED), 1);
    expect_pose(cube->matrix, start, 0);
    // The part of (1, 0, -2) going into the ground is dropped, leaving the tangent (1, 0, 0), and
    // 0.002 along the normal is added.
    expect_near(cube->velocity, T_Vector(1, 0, 0.002f), 1e-6f);
    EXPECT_EQ(cube->in_collision, 0);

    // An owned box with five response passes also ends where it started, leaving the surface.
    cube->net_slave = 0;
    cube->set_velocity(T_Vector(1, 0, -2));
    cube->step_translation = cube->velocity * dt;
    EXPECT_EQ(cube->collide(0), 1);
    expect_pose(cube->matrix, start, 0);
    // Only a lower bound, since a response may send the box off faster than the minimum.
    EXPECT_GE(cube->velocity.z, 0.002f);
}

TEST_F(BoxStep, ANestedCallOnABoxInsideItsStepChangesNothing) {
    Cube cube(&yard.room, T_Vector(0, 0, 0.6f));
    // Stands for an outer step in progress. The nested call must leave the mark set, because it
    // belongs to that outer step.
    cube->in_collision = 1;
    // A step this long would show in the pose if any of it were taken.
    cube->step_translation = T_Vector(0, 0, -1);
    const T_Matrix before = cube->matrix;
    EXPECT_EQ(cube->collide(BOX_STEP_NESTED), 0);
    expect_pose(cube->matrix, before, 0);
    EXPECT_EQ(cube->in_collision, 1);
}

TEST_F(BoxStep, AHitOwnerThatIsNoItemIsAWorldContact) {
    Cube a(&yard.room, T_Vector(0, 0, 3));
    Cube b(&yard.room, T_Vector(3, 0, 3));
    vrCollision record;
    record.hitOwner = 0x12345678u;  // a scene object's owner word
    EXPECT_EQ(a->hit_item(record), nullptr);
    record.hitOwner = a->ownerTag;
    EXPECT_EQ(a->hit_item(record), nullptr) << "never itself";
    record.hitOwner = b->ownerTag;
    EXPECT_EQ(a->hit_item(record), &*b);
    // An unknown owner changes nothing.
    record.hitOwner = 0x12345678u;
    a->collide_with_box(record, 1, 1);
    EXPECT_EQ(b->task_running, 0);
}

TEST_F(BoxStep, ABoxStrikingASleepingOneWakesAndPushesIt) {
    Cube a(&yard.room, T_Vector(0, 0, 0.501f));
    Cube b(&yard.room, T_Vector(1.1f, 0, 0.501f));
    // Both cubes are in place before either list is built, so each can find the other.
    a->rebuild_neighbours();
    b->rebuild_neighbours();
    // 8 * 0.02 = 0.16 along x, more than the 0.1 gap between the facing sides, so the cubes meet
    // within this one step.
    a->set_velocity(T_Vector(8, 0, 0));
    a->step_translation = a->velocity * dt;
    a->step_rotation = T_Vector();
    const float before = a->mass * a->velocity.x;
    a->move(dt, 0);
    EXPECT_EQ(a->step_report & 8, 8) << "a contact with the other box";
    EXPECT_EQ(b->task_running, 1);
    EXPECT_GT(b->velocity.x, 1.0f);
    EXPECT_GT(b->velocity.z, 0.0f) << "it hops as it wakes";
    // The second cube starts at rest, so the first one's momentum is the whole budget; 1% is
    // allowed for rounding and the response.
    EXPECT_LE(a->mass * a->velocity.x + b->mass * b->velocity.x, before * 1.01f);
    EXPECT_GT(b->matrix.row[3].x, 1.1f) << "moved at once";
    EXPECT_NEAR(a->last_box_contact_time, 100.0f, 1e-3);
}

TEST_F(BoxStep, ABoxRestingFlatKeepsItsStartPose) {
    Cube cube(&yard.room, T_Vector(0, 0, 0.5011f));
    // The limit of 30 frames makes a cube that never settles fail the next check instead of
    // looping forever.
    for (int n = 0; n < 30 && !cube->resting; ++n) cube.frame();
    EXPECT_EQ(cube->resting, 1);
    const T_Matrix start = cube->matrix;
    cube->save_previous();
    // A drift of 0.1 * 0.02 = 0.002 in the step, which a resting box must not take.
    cube->set_velocity(T_Vector(0.1f, 0, 0));
    cube->step_translation = cube->velocity * dt;
    cube->contact_flags = 1;
    cube->move(dt, 0);
    expect_pose(cube->matrix, start, 0);
    cube->run();
    EXPECT_EQ(cube->task_running, 0) << "asleep";
}

TEST_F(BoxStep, ASlowBoxOnLevelGroundLosesSpeed) {
    Cube cube(&yard.room, T_Vector(0, 0, 0.5011f));
    cube->set_velocity(T_Vector(0.5f, 0, 0));
    cube->set_angular_velocity(T_Vector(0, 0, 0.3f));
    cube->contact_flags = 1;
    cube->last_contact.contactNormal = T_Vector(0, 0, 1);
    cube->box_mode = 0;  // the move itself aside
    cube->move(dt, 0);
    // A loss of 3% per half second, scaled to the step: 0.97 to the power 0.04 is about 0.99878,
    // so 0.5 becomes about 0.4994.
    const float k = std::pow(0.97f, dt / 0.5f);
    EXPECT_NEAR(cube->velocity.x, 0.5f * k, 1e-6);
    EXPECT_NEAR(cube->angular_velocity.z, 0.3f * k, 1e-6);
    // Fast ones keep their speed.
    cube->set_velocity(T_Vector(2, 0, 0));
    cube->set_angular_velocity(T_Vector(0, 0, 1));
    cube->move(dt, 0);
    EXPECT_EQ(cube->velocity.x, 2.0f);
    EXPECT_EQ(cube->angular_velocity.z, 1.0f);
}

TEST_F(BoxStep, WakeUpsHopAndRecordTheContact) {
    Cube cube(&yard.room, T_Vector(0, 0, 3));
    vrCollision record;
    record.contactPoint = T_Vector(1, 2, 3);
    record.contactNormal = T_Vector(1, 0, 0);
    cube->set_velocity(T_Vector(3, 0, 0));
    cube->prev_velocity = T_Vector();
    cube->wake_by_impact(record, nullptr, dt);
    EXPECT_EQ(cube->task_running, 1);
    EXPECT_NEAR(cube->velocity.z, 0.55f, 1e-5) << "capped at 0.5 + 0.05";
    // The record's normal is stored reversed, as seen from the box that was struck.
    expect_near(cube->last_contact.contactNormal, T_Vector(-1, 0, 0), 0);
    EXPECT_EQ(cube->contact_flags & 2, 2);
    EXPECT_EQ(cube->resting, 0);

    // Awake already: no second hop.
    cube->set_velocity(T_Vector(3, 0, 0));
    cube->wake_by_impact(record, nullptr, dt);
    EXPECT_NEAR(cube->velocity.z, 0, 1e-5);

    // With the caller's velocities the hop grows with speed.
    Cube other(&yard.room, T_Vector(5, 0, 3));
    other->wake_with_velocity(record, &*cube, dt, T_Vector(10, 0, 0), T_Vector(0, 0, 1));
    // Above the 0.55 that capped the hop before, so that cap does not hold for this call.
    EXPECT_NEAR(other->velocity.z, 2.05f, 1e-5);
    EXPECT_EQ(other->angular_velocity.z, 1.0f);
    EXPECT_EQ(other->last_contact.hitOwner, cube->ownerTag);

    // While it follows a received placement, a wake-up changes nothing.
    Cube copy(&yard.room, T_Vector(-5, 0, 3));
    copy->net_placed = 1;
    const T_Matrix before = copy->matrix;
    copy->wake_by_impact(record, nullptr, dt);
    EXPECT_EQ(copy->task_running, 0);
    EXPECT_EQ(len(copy->velocity), 0.0f);
    expect_pose(copy->matrix, before, 0);
}

TEST_F(BoxStep, TheSupportTouchedIsTheFirstInListOrder) {
    Cube a(&yard.room, T_Vector(0, 0, 3));
    EXPECT_EQ(a->find_touched_support(), nullptr);
    Cube below(&yard.room, T_Vector(0, 0, 2.1f));
    Cube beside(&yard.room, T_Vector(0.9f, 0, 3));
    // The list is filled by hand with the side cube first. Both cubes overlap this one by 0.1, so
    // only the order decides which is returned.
    a->neighbours[0] = &*beside;
    a->neighbours[1] = &*below;
    EXPECT_EQ(a->find_touched_support(), &*beside);
    beside->box_mode = MOVE_BOX_AS_BALL;  // its ball of radius 0.9 about its centre
    EXPECT_EQ(a->find_touched_support(), &*beside);
    // The ball now reaches no nearer than x = 4.1, far from the cube's side at 0.5, so the search
    // goes on to the next entry.
    beside->matrix.row[3] = T_Vector(5, 0, 3);
    EXPECT_EQ(a->find_touched_support(), &*below);
    below->box_mode = 1;  // a support of another detail is skipped
    EXPECT_EQ(a->find_touched_support(), nullptr);
}
