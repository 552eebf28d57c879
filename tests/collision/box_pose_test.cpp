// A box's pose against a contact plane: face extents, the points below, the lift clear of the plane
// and the settling flat on a face.
#include <cmath>

#include "cube_box.h"

using namespace collision_test;
using namespace carm;

namespace {

class BoxPose : public FatalCatcher {
protected:
    void SetUp() override {
        FatalCatcher::SetUp();
        _MovingItem::Moving_Reset();
        sim_time::set_fixed_step(20);
    }
    void TearDown() override {
        sim_time::set_fixed_step(0);
        _MovingItem::Moving_Reset();
        FatalCatcher::TearDown();
    }
    LevelYard yard;
    const T_Vector up{0, 0, 1}, floor{0, 0, 0};
};

T_Matrix turned_x(float degrees, const T_Vector& at) {
    T_Matrix m;
    T_Matrix::rotation_x(m, degrees * 3.14159265f / 180);
    m.row[3] = at;
    return m;
}

float lowest(_MovingBox& b, const T_Matrix& pose) {
    float low = 1e9f;
    for (int i = 0; i < b.active_count(); ++i) low = std::min(low, point_through(pose, b.active_points()[i]).z);
    return low;
}

// The cosine of the face lying most nearly against the floor.
float flattest(_MovingBox& b, const T_Matrix& pose) {
    float c = 1;
    for (int k = 0; k < b.plane_count; ++k) c = std::min(c, turn(pose, b.planes_a[k].normal).z);
    return c;
}

}  // namespace

TEST_F(BoxPose, PlaneExtentsFollowTheModelOffset) {
    Cube cube(&yard.room, T_Vector(0, 0, 5));
    EXPECT_FLOAT_EQ(cube->min_extent, 0.5f);
    // The model sits 0.2 above the body origin: the bottom face is 0.7 away, the top 0.3.
    cube->node_to_body = translation(T_Vector(0, 0, -0.2f));
    cube->compute_plane_extents();
    EXPECT_NEAR(cube->min_extent, 0.3f, 1e-6);
    EXPECT_NEAR(-cube->planes_a[5].distance, 0.7f, 1e-6);
    expect_near(cube->planes_a[5].point, T_Vector(0, 0, -0.7f), 1e-6f);
    cube->plane_count = 0;
    cube->compute_plane_extents();
    EXPECT_EQ(cube->min_extent, 0.0f);
}

TEST_F(BoxPose, PointsBelowAndTheLiftClearOfThePlane) {
    Cube cube(&yard.room, T_Vector(0, 0, 5));
    int32_t below[20] = {};
    const T_Matrix sunk = translation(T_Vector(0, 0, 0.45f));
    EXPECT_EQ(cube->count_points_below_plane(sunk, floor, up, below), 4);
    EXPECT_EQ(below[0] + below[2] + below[4] + below[6], 4) << "the z = -h corners";

    const T_Matrix lifted = cube->lift_above_plane(sunk, up, floor, nullptr);
    EXPECT_NEAR(lowest(*cube, lifted), 0.001f, 1e-6);
    // Clear already: unchanged; the skipped points do not count.
    const T_Matrix high = translation(T_Vector(0, 0, 0.6f));
    EXPECT_EQ(cube->lift_above_plane(high, up, floor, nullptr).row[3].z, 0.6f);
    int32_t skip[20] = {1, 0, 1, 0, 1, 0, 1, 0};
    EXPECT_EQ(cube->lift_above_plane(sunk, up, floor, skip).row[3].z, 0.45f);
    // No points: nothing to lift by.
    cube->col_count[0] = 0;
    EXPECT_EQ(cube->lift_above_plane(sunk, up, floor, nullptr).row[3].z, 0.45f);
}

TEST_F(BoxPose, ABoxLeaningOnAFaceIsSettledFlatAnotherOnlyLifted) {
    Cube cube(&yard.room, T_Vector(0, 0, 5));
    struct Case {
        float degrees;
        bool flattened;
    } cases[] = {{0, true}, {8, true}, {14, true}, {17, false}, {30, false}};
    for (const Case& c : cases) {
        const T_Matrix pose = turned_x(c.degrees, T_Vector(1, 2, 0.3f));
        const T_Matrix out = cube->settle_on_plane(pose, inverse(pose), up, floor);
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(lowest(*cube, out), 0.001f, 2e-4) << "resting on the plane, not in it";
        EXPECT_NEAR(out.row[3].x, 1, 1e-5);
        EXPECT_NEAR(out.row[3].y, 2, 1e-5);
        if (c.flattened) {
            EXPECT_LT(flattest(*cube, out), -0.9999f);
        } else {
            for (int r = 0; r < 3; ++r) expect_near(out.row[r], pose.row[r], 1e-6f);
        }
    }
}

TEST_F(BoxPose, SettlingWithoutPlanesOrPointsOrLever) {
    Cube cube(&yard.room, T_Vector(0, 0, 5));
    // No planes, no points: only the lift of the origin to 0.001 above.
    cube->plane_count = 0;
    cube->compute_plane_extents();
    cube->col_count[0] = 0;
    const T_Matrix pose = translation(T_Vector(0, 0, -0.3f));
    EXPECT_NEAR(cube->settle_on_plane(pose, inverse(pose), up, floor).row[3].z, 0.001f, 1e-6);

    // A face flat on the plane whose lowest point is the body origin itself: no lever, no NaN.
    Cube flat(&yard.room, T_Vector(0, 0, 5));
    flat->col_count[0] = 0;
    flat->add_col_point(0, T_Vector());
    const T_Matrix in = translation(T_Vector(0, 0, 0.2f));
    const T_Matrix out = flat->settle_on_plane(in, inverse(in), up, floor);
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(out.row[r].x + out.row[r].y + out.row[r].z));
    EXPECT_NEAR(out.row[3].z, 0.501f, 1e-5);
}

TEST_F(BoxPose, TheTiltsTakeTheirAxisThroughTheInverseGiven) {
    // Every tilt brings its axis into body axes through the inverse the caller handed over, not
    // through the pose the tilts have reached: a caller's inverse that differs turns about another
    // axis, and the same inverse gives the same pose.
    Cube cube(&yard.room, T_Vector(0, 0, 5));
    T_Matrix yaw;
    T_Matrix::rotation_z(yaw, 1.5707963f);
    T_Matrix pose = turned_x(8, T_Vector()) * yaw;
    pose.row[3] = T_Vector(1, 2, 0.3f);
    const T_Matrix own = cube->settle_on_plane(pose, inverse(pose), up, floor);
    EXPECT_LT(flattest(*cube, own), -0.9999f);
    // The inverse of an unturned pose: the axis comes out a quarter turn about z away.
    const T_Matrix unleant = T_Matrix();
    const T_Matrix other = cube->settle_on_plane(pose, unleant, up, floor);
    float apart = 0;
    for (int r = 0; r < 3; ++r) apart = std::max(apart, len(other.row[r] - own.row[r]));
    EXPECT_GT(apart, 0.01f);
    const T_Matrix again = cube->settle_on_plane(pose, unleant, up, floor);
    for (int r = 0; r < 4; ++r) expect_near(again.row[r], other.row[r], 0.0f);
}
