// The math library against hand-computed cases.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/math.h"
#include "engine/memstream.h"

namespace {

// Checks vectors, matrices, planes, point tests and the linear solver against results worked out
// by hand. Points are row vectors: they stand left of the matrix, the fourth row holds the
// translation, and the left factor of a product acts first. Many calls write to an output
// argument, and some change their own operands as well, which the tests pin down. The helpers
// below compare element by element, exactly when the tolerance is 0.
constexpr float tol = 1e-5f;

void expect_vec(const T_Vector& v, float x, float y, float z, float eps = tol)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// A matrix has four rows of three columns; the rows are the images of x, y and z, then the
// translation.
void expect_mat(const T_Matrix& a, const T_Matrix& b, float eps = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[r][c], b[r][c], eps) << "m" << r << c;
}

// These builders return by value, because the matrix they fill is local and a reference to it
// would not outlive the call.
T_Matrix rot_x(float a) { T_Matrix m; return T_Matrix::rotation_x(m, a); }
T_Matrix rot_y(float a) { T_Matrix m; return T_Matrix::rotation_y(m, a); }
T_Matrix rot_z(float a) { T_Matrix m; return T_Matrix::rotation_z(m, a); }
T_Matrix move(T_Vector t) { T_Matrix m; return T_Matrix::translation(m, t); }

TEST(Vector, NormaliseAndTolerance)
{
    // A vector this short counts as having no direction. The form with an output writes zeros over
    // the fives, while the form in place leaves the vector unchanged.
    T_Vector tiny(0.000009f, 0, 0), out(5, 5, 5);
    tiny.normalized(out);
    expect_vec(out, 0, 0, 0, 0);
    tiny.normalize();
    EXPECT_EQ(tiny.x, 0.000009f);

    T_Vector v(3, 0, 4);
    EXPECT_DOUBLE_EQ(v.length(), 5.0);
    v.normalized(out);
    expect_vec(out, 0.6f, 0, 0.8f);
    expect_vec(v, 3, 0, 4, 0);
    v.normalize();
    expect_vec(v, 0.6f, 0, 0.8f);
}

TEST(Vector, TwoOperandFormsChangeTheFirstOperandToo)
{
    // The sum goes both into a and into r, and the call returns r, so the next step starts from a
    // = (2, 3, 4).
    T_Vector a(1, 2, 3), r;
    EXPECT_EQ(&a.add(r, T_Vector(1, 1, 1)), &r);
    expect_vec(a, 2, 3, 4, 0);
    expect_vec(r, 2, 3, 4, 0);
    a.subtract(r, T_Vector(2, 3, 4));
    expect_vec(a, 0, 0, 0, 0);
    T_Vector x(1, 0, 0);
    x.cross(r, T_Vector(0, 1, 0));
    expect_vec(x, 0, 0, 1, 0);
    expect_vec(r, 0, 0, 1, 0);
    T_Vector s(1, 2, 3);
    s.scale(r, 2);
    expect_vec(s, 2, 4, 6, 0);
    // The scaling above has already changed s to (2, 4, 6), hence 0.5, 1 and 1.5 here.
    s.divide(r, 4);
    expect_vec(r, 0.5f, 1, 1.5f, 0);
}

TEST(Vector, EqualsAndDiffersAroundTheTolerance)
{
    // A difference of 0.000005 is within the tolerance and 0.0001 is not; the two calls must give
    // opposite answers.
    T_Vector a(1, 2, 3);
    EXPECT_EQ(a.equals(T_Vector(1, 2, 3.000005f)), 1);
    EXPECT_EQ(a.differs(T_Vector(1, 2, 3.000005f)), 0);
    EXPECT_EQ(a.equals(T_Vector(1, 2, 3.0001f)), 0);
    EXPECT_EQ(a.differs(T_Vector(1, 2, 3.0001f)), 1);
}

TEST(Vector, GetAngles)
{
    // The azimuth runs from x towards y, from 0 to a full turn, and the polar angle is measured
    // from the z axis. On the z axis the azimuth is 0. A tiny negative y beside z = 1 is expected
    // to give a full turn, not the three quarters that y = -1 gives.
    struct Case {
        T_Vector v;
        float azimuth, polar;
    } cases[] = {
        {{0, 0, 1}, 0, 0},
        {{0, -0.0001f, 1}, 6.2831852f, 0.0001f},
        {{0, 0, -2}, 0, 3.1415926f},
        {{1, 0, 0}, 0, 1.5707963f},
        {{0, 1, 0}, 1.5707963f, 1.5707963f},
        {{0, -1, 0}, 6.2831852f - 1.5707963f, 1.5707963f},
        {{-1, 0, 1}, 3.1415926f, 0.7853982f},
    };
    // Taken by value because get_angles normalises the vector it is called on; the messages
    // therefore print the normalised vector.
    for (Case c : cases) {
        float az = -1, po = -1;
        c.v.get_angles(az, po);
        EXPECT_NEAR(az, c.azimuth, 1e-3) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_NEAR(po, c.polar, 1e-4) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_NEAR(c.v.length(), 1.0, 1e-6);  // normalised in place
    }
}

TEST(Matrix, RotationsTurnTheAxesAsDocumented)
{
    const float q = 1.5707963f;
    T_Vector y(0, 1, 0), z(0, 0, 1), x(1, 0, 0);
    // The quarter turns form a cycle: y to z, z to x, x to y. A transposed rotation would give the
    // opposite sign.
    expect_vec(y * rot_x(q), 0, 0, 1);
    expect_vec(z * rot_y(q), 1, 0, 0);
    expect_vec(x * rot_z(q), 0, 1, 0);
}

TEST(Matrix, ProductAppliesTheLeftOperandFirst)
{
    // Move by (1,0,0), then turn a quarter about z: the point (0,0,0) lands on (0,1,0).
    T_Matrix m = move({1, 0, 0}) * rot_z(1.5707963f);
    expect_vec(T_Vector(0, 0, 0) * m, 0, 1, 0);
    // The other order turns first: the origin stays, then moves to (1,0,0).
    expect_vec(T_Vector(0, 0, 0) * (rot_z(1.5707963f) * move({1, 0, 0})), 1, 0, 0);

    T_Matrix a = move({1, 2, 3}), b = rot_x(0.3f);
    T_Matrix post = a, pre = a;
    post.post_multiply(b);
    pre.pre_multiply(b);
    expect_mat(post, a * b);
    expect_mat(pre, b * a);
    T_Matrix alias = a;
    // The output is also the left operand, so the product must not overwrite elements it still has
    // to read.
    T_Matrix::multiply(alias, alias, b);
    expect_mat(alias, a * b);

    T_Matrix s;
    T_Matrix::scaling(s, {2, 3, 4});
    T_Vector p(1, 1, 1);
    // Scaling comes first: (1, 1, 1) becomes (2, 3, 4), and the move then makes it (3, 3, 4).
    p.transform(s * move({1, 0, 0}));
    expect_vec(p, 3, 3, 4);
    T_Vector r(1, 1, 1);
    // In contrast to transform, rotate leaves out the translation row.
    r.rotate(move({5, 5, 5}));
    expect_vec(r, 1, 1, 1, 0);
}

TEST(Matrix, InverseOfAffineTransforms)
{
    T_Matrix inv;
    T_Matrix::invert(inv, move({1, 2, 3}));
    expect_mat(inv, move({-1, -2, -3}));

    T_Vector t(4, -5, 6);
    // The inverse of a product undoes its factors in reverse order: first the move, then the turn.
    T_Matrix::invert(inv, rot_z(0.7f) * move(t));
    expect_mat(inv, move(-t) * rot_z(-0.7f));

    T_Matrix s;
    T_Matrix::scaling(s, {2, 4, 8});
    // The scaling keeps this from being a pure rotation, so transposing would not invert it. Its
    // determinant is 2 * 4 * 8 = 64, because rotations and moves contribute a factor of 1.
    T_Matrix m = s * rot_y(1.1f) * rot_x(-0.4f) * move({1, 2, 3});
    T_Matrix back;
    back.set_inverse(m);
    expect_mat(m * back, IdentityMatrix);
    EXPECT_NEAR(m.determinant(), 64.0, 1e-3);
}

TEST(Matrix, TransposeDivideShear)
{
    T_Matrix m({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}), t;
    // Rows and columns of the upper three rows are swapped; the translation row stays as it is.
    T_Matrix::transposed(t, m);
    expect_mat(t, T_Matrix({1, 4, 7}, {2, 5, 8}, {3, 6, 9}, {10, 11, 12}), 0);
    T_Matrix half;
    // Division covers the translation row too: 12 / 2 = 6.
    m.divided(half, 2);
    EXPECT_EQ(half[3].z, 6.0f);
    EXPECT_EQ(half[0].x, 0.5f);
    T_Matrix sh;
    T_Matrix::shear(sh, 1, 0, 0.5f);
    // The shear adds half of y to x: 0 + 0.5 * 2 = 1.
    expect_vec(T_Vector(0, 2, 0) * sh, 1, 2, 0);
    // The translation has no part in the determinant, so the nines do not matter and the diagonal
    // gives 2 * 3 * 4.
    EXPECT_DOUBLE_EQ(T_Matrix({2, 0, 0}, {0, 3, 0}, {1, 1, 4}, {9, 9, 9}).determinant(), 24.0);
    // Striking row 0 and column 1 leaves 4 * 9 - 6 * 7 = -6, and the odd index sum turns the sign,
    // giving 6.
    EXPECT_DOUBLE_EQ(matrix3_cofactor(m, 0, 1), -(4.0 * 9 - 6.0 * 7));
}

TEST(Matrix, RotationAboutAxis)
{
    // An axis too short to have a direction gives the identity and is itself set to zero.
    T_Vector axis(0, 0, 0.000005f);
    T_Matrix r;
    T_Matrix::rotation_about_axis(r, {1, 1, 1}, axis, 1.0f);
    expect_mat(r, IdentityMatrix, 0);
    expect_vec(axis, 0, 0, 0, 0);

    // A quarter turn about the vertical line through (1,0,0) takes (2,0,0) to (1,1,0).
    T_Vector up(0, 0, 5);
    // The axis is normalised in place, so (0, 0, 5) comes back as (0, 0, 1).
    T_Matrix::rotation_about_axis(r, {1, 0, 0}, up, 1.5707963f);
    expect_vec(up, 0, 0, 1);
    expect_vec(T_Vector(2, 0, 0) * r, 1, 1, 0, 1e-4f);
    expect_vec(T_Vector(1, 0, 7) * r, 1, 0, 7, 1e-4f);  // points on the axis stay

    // About the x axis it matches rotation_x.
    T_Vector ax(3, 0, 0);
    T_Matrix::rotation_about_axis(r, {0, 0, 0}, ax, 0.4f);
    expect_mat(r, rot_x(0.4f), 1e-4f);
    // About a slanted axis the axis direction is fixed and lengths are kept.
    T_Vector slant(1, -2, 0.5f);
    T_Matrix::rotation_about_axis(r, {0, 0, 0}, slant, 2.0f);
    // The call has normalised slant, so it is compared with its own new coordinates.
    expect_vec(slant * r, slant.x, slant.y, slant.z, 1e-4f);
    EXPECT_NEAR((T_Vector(0, 0, 1) * r).length(), 1.0, 1e-5);
}

TEST(Matrix, ToAnglesDecomposesAPose)
{
    // The angles are stored in the order x, y, z, although the pose below turns about y first,
    // then x, then z.
    float a[3];
    T_Vector pos;
    (rot_y(0.3f) * rot_x(0.2f) * rot_z(0.1f) * move({1, 2, 3})).to_angles(a, pos);
    expect_vec(pos, 1, 2, 3, 0);
    EXPECT_NEAR(a[0], 0.2f, 1e-5);
    EXPECT_NEAR(a[1], 0.3f, 1e-5);
    EXPECT_NEAR(a[2], 0.1f, 1e-5);

    IdentityMatrix.to_angles(a, pos);
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_EQ(a[2], 0.0f);

    // Gimbal lock: a quarter turn about x puts m12 at 1.
    (rot_x(1.5707963f) * rot_z(0.25f)).to_angles(a, pos);
    EXPECT_NEAR(a[0], 1.5707963f, 1e-6);
    // With x at a quarter turn, the y and z turns act about the same line and cannot be told
    // apart. The y angle is set to 0 and z takes the whole 0.25.
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_NEAR(a[2], 0.25f, 1e-5);
}

TEST(Matrix, ReadWriteTwelveFloats)
{
    T_Matrix m = rot_x(0.5f) * move({1, 2, 3}), back;
    std::ostringstream out;
    m.write(out);
    // Twelve raw floats of four bytes each, with no header.
    ASSERT_EQ(out.str().size(), 48u);
    std::string data = out.str();
    // The string is kept in a variable so that its bytes outlive the read, and its size is passed
    // because raw floats may contain zero bytes.
    MemoryInStream in(data.data(), data.size());
    back.read(in);
    expect_mat(back, m, 0);
}

TEST(Plane, DistanceSideTransform)
{
    T_Plane pl;
    EXPECT_EQ(pl.d, 0.0f);
    // The corner order makes the normal point to +z. The plane z = 1 then has d = -1, so the point
    // at z = 3 lies 3 - 1 = 2 away.
    triangle_normal(pl, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    expect_vec(pl.normal(), 0, 0, 1);
    EXPECT_FLOAT_EQ(pl.d, -1.0f);
    EXPECT_DOUBLE_EQ(pl.distance({5, 5, 3}), 2.0);
    EXPECT_EQ(pl.side({0, 0, 3}), 1);
    EXPECT_EQ(pl.side({0, 0, -3}), -1);
    // A point this close to the plane counts as lying on it.
    EXPECT_EQ(pl.side({0, 0, 1.000001f}), 0);

    T_Plane moved;
    pl.transformed(moved, move({7, 8, 2}));
    expect_vec(moved.normal(), 0, 0, 1, 0);
    EXPECT_FLOAT_EQ(moved.d, 1.0f);  // d + n . t

    T_Plane turned = pl;
    // A turn about the origin keeps the plane's distance from it, so d stays -1 while the normal
    // goes from z to -y.
    turned.transform(rot_x(1.5707963f));
    expect_vec(turned.normal(), 0, -1, 0);
    EXPECT_FLOAT_EQ(turned.d, -1.0f);

    T_Plane copy;
    copy.copy(pl);
    EXPECT_EQ(copy.equals(pl), 1);
    EXPECT_EQ(copy.equals(moved), 0);

    // Points on one line span no plane; the normal falls back to (0, -1, 0).
    triangle_normal(pl, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    expect_vec(pl.normal(), 0, -1, 0, 0);
}

TEST(Plane, IntersectLine)
{
    T_Plane ground;
    triangle_normal(ground, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    T_Vector hit(9, 9, 9);
    struct Case {
        T_Vector p1, p2;
        int result;
        T_Vector point;
    } cases[] = {
        {{1, 2, 1}, {1, 2, -1}, 1, {1, 2, 0}},   // crosses inside the segment
        {{1, 2, 3}, {1, 2, 1}, 2, {1, 2, 0}},    // beyond both ends
        {{1, 2, 0}, {1, 2, 5}, 2, {1, 2, 0}},    // exactly at an end point
        {{0, 0, 1}, {5, 0, 1}, 0, {9, 9, 9}},    // parallel: the point is not written
    };
    for (const Case& c : cases) {
        // Refilled for each row, so that a point written in the parallel case would show.
        hit = {9, 9, 9};
        EXPECT_EQ(ground.intersect_line(hit, c.p1, c.p2), c.result);
        expect_vec(hit, c.point.x, c.point.y, c.point.z);
    }
}

TEST(PointSets, CollinearOnSegmentSphere)
{
    EXPECT_EQ(points_collinear({0, 0, 0}, {1, 1, 0}, {3, 3, 0}), 1);
    EXPECT_EQ(points_collinear({0, 0, 0}, {1, 1, 0}, {-2, -2, 0}), 1);
    // Two equal points define no direction, and the third is then accepted as collinear.
    EXPECT_EQ(points_collinear({0, 0, 0}, {0, 0, 0}, {5, 1, 0}), 1);
    EXPECT_EQ(points_collinear({0, 0, 0}, {1, 1, 0}, {1, 2, 0}), 0);

    EXPECT_EQ(point_on_segment({1, 0, 0}, {0, 0, 0}, {2, 0, 0}), 1);
    EXPECT_EQ(point_on_segment({3, 0, 0}, {0, 0, 0}, {2, 0, 0}), 0);
    EXPECT_EQ(point_on_segment({1, 0.1f, 0}, {0, 0, 0}, {2, 0, 0}), 0);

    EXPECT_EQ(segment_touches_sphere({-5, 0.5f, 0}, {5, 0.5f, 0}, {0, 0, 0}, 1.0), 1);
    EXPECT_EQ(segment_touches_sphere({-5, 1.5f, 0}, {5, 1.5f, 0}, {0, 0, 0}, 1.0), 0);
    EXPECT_EQ(segment_touches_sphere({2, 0, 0}, {5, 0, 0}, {0, 0, 0}, 1.0), 0);  // the line hits, the segment not
    // One end inside the sphere is enough.
    EXPECT_EQ(segment_touches_sphere({0.5f, 0, 0}, {5, 0, 0}, {0, 0, 0}, 1.0), 1);
}

TEST(Solver, DeterminantsAndCramer)
{
    // Elements are stored row by row: 3 * 6 - 8 * 4 = -14.
    const double a2[] = {3, 8, 4, 6};
    EXPECT_DOUBLE_EQ(determinant_n(a2, 2), -14.0);
    const double a3[] = {6, 1, 1, 4, -2, 5, 2, 8, 7};
    EXPECT_DOUBLE_EQ(determinant_n(a3, 3), -306.0);
    const double one[] = {5};
    // Orders below 2 give 0, even where the single element is 5.
    EXPECT_EQ(determinant_n(one, 1), 0.0);
    EXPECT_EQ(determinant_n(one, 0), 0.0);
    // Without row 1 and column 0 there remain 1, 1, 8 and 7: 7 - 8 = -1, with the sign turned.
    EXPECT_DOUBLE_EQ(cofactor_n(a3, 1, 0, 3), -(1.0 * 7 - 1.0 * 8));

    // 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3: x = 2, y = 3, z = -1.
    const double a[] = {2, 1, -1, -3, -1, 2, -2, 1, 2};
    const double b[] = {8, -11, -3};
    double x[3] = {};
    ASSERT_EQ(solve_linear(a, b, x, 3), 1);
    EXPECT_NEAR(x[0], 2, 1e-12);
    EXPECT_NEAR(x[1], 3, 1e-12);
    EXPECT_NEAR(x[2], -1, 1e-12);

    // The second row is twice the first, so the determinant is 0 and there is no single solution.
    const double singular[] = {1, 2, 2, 4};
    EXPECT_EQ(solve_linear(singular, b, x, 2), 0);
    // Steps of 6 run down the diagonal of a 5 by 5 matrix. This identity has an obvious solution,
    // so the 0 below means that the order itself is refused.
    double big[25] = {};
    for (int i = 0; i < 5; ++i) big[i * 6] = 1;
    double b5[5] = {1, 1, 1, 1, 1}, x5[5];
    EXPECT_EQ(solve_linear(big, b5, x5, 5), 0);
}

}  // namespace

// A matrix without an inverse (a flattened space in a scene file, or one so thin that its inverse
// overflows a float) undoes its translation alone: every value stays finite for the projection.
TEST(Matrix, SingularMatricesInvertToFiniteValues)
{
    struct Case {
        const char* what;
        T_Vector scale;
    };
    // 1e-39 can still be held in a float, but its reciprocal 1e39 is beyond the largest float,
    // about 3.4e38.
    for (const Case& c : {Case{"flattened", {0, 1, 1}}, Case{"all zero", {0, 0, 0}}, Case{"too thin", {1e-39f, 1, 1}},
                          Case{"not a number", {std::nanf(""), 1, 1}}}) {
        T_Matrix s;
        T_Matrix::scaling(s, c.scale);
        T_Matrix inv;
        T_Matrix::invert(inv, s * move({1, 2, 3}));
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(inv.row[i][k], i == k ? 1.0f : 0.0f) << c.what;
        expect_vec(inv.row[3], -1, -2, -3);
    }
}
