// The vector, matrix and plane library; tolerances and the decimal pi are those the game's data is tuned to.
#include "engine/math.h"

#include <cmath>
#include <vector>

#include "engine/stream.h"

namespace {

constexpr double pi = 3.1415926;
constexpr double two_pi = 6.2831852;
constexpr double half_pi = 1.5707963;

// Rounding can leave a unit vector's component just past 1, where acos would return NaN.
double clamp_unit(double v) { return v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v; }

}  // namespace

// ---- T_Vector ----

T_Vector& T_Vector::normalized(T_Vector& result) const
{
    // The length and the quotients are worked out before result is assigned, so result may be this
    // vector itself, as get_angles passes it.
    double len = length();
    if (len < zero_length)
        result = ZeroVector;
    else
        result = {float(x / len), float(y / len), float(z / len)};
    return result;
}

void T_Vector::normalize()
{
    double len = length();
    if (len < zero_length) return;
    *this = {float(x / len), float(y / len), float(z / len)};
}

// A vector shorter than 1e-5 becomes zero and gives pi/2 for both angles.
void T_Vector::get_angles(float& azimuth, float& polar)
{
    normalized(*this);
    double cz = clamp_unit(z);
    double p = std::acos(cz);
    polar = float(p);
    double a;
    // Close to either pole the sine nears 0 and the azimuth loses its meaning, so the division is
    // avoided.
    if (p < 0.001 || pi - p < 0.001) {
        a = 0.0;
    } else {
        a = std::acos(clamp_unit(x / std::sin(p)));
    }
    // acos covers only the half turn with y >= 0; the other half is mirrored. (0, -1, 0) gives
    // pi/2 first, then 3pi/2.
    if (y < 0) a = two_pi - a;
    azimuth = float(a);
}

T_Vector& T_Vector::scale(T_Vector& result, float k)
{
    x *= k, y *= k, z *= k;
    return result = *this;
}

T_Vector& T_Vector::divide(T_Vector& result, float k)
{
    // k must not be 0; it is not checked here.
    x /= k, y /= k, z /= k;
    return result = *this;
}

T_Vector& T_Vector::add(T_Vector& result, const T_Vector& other)
{
    *this = *this + other;
    return result = *this;
}

T_Vector& T_Vector::subtract(T_Vector& result, const T_Vector& other)
{
    *this = *this - other;
    return result = *this;
}

T_Vector& T_Vector::cross(T_Vector& result, const T_Vector& other)
{
    *this = ::cross(*this, other);
    return result = *this;
}

void T_Vector::read(std::istream& in)
{
    x = read_float(in);
    y = read_float(in);
    z = read_float(in);
}

void T_Vector::write(std::ostream& out) const
{
    write_float(x, out);
    write_float(y, out);
    write_float(z, out);
}

// ---- T_Matrix ----

T_Matrix& T_Matrix::multiply(T_Matrix& result, const T_Matrix& a, const T_Matrix& b)
{
    // The product is built apart because result may be a or b; post_multiply and pre_multiply pass
    // this matrix as both target and operand.
    T_Matrix r;
    for (int i = 0; i < 3; ++i) {
        r.row[i] = a.row[i];
        r.row[i].rotate(b);
    }
    // Rows 0-2 are directions and only turn; the translation row is a point, so it also picks up
    // b's translation.
    r.row[3] = a.row[3];
    r.row[3].transform(b);
    return result = r;
}

T_Matrix& T_Matrix::post_multiply(const T_Matrix& m)
{
    return multiply(*this, *this, m);
}

T_Matrix& T_Matrix::pre_multiply(const T_Matrix& m)
{
    return multiply(*this, m, *this);
}

T_Matrix& T_Matrix::identity(T_Matrix& result)
{
    return result = IdentityMatrix;
}

T_Matrix& T_Matrix::translation(T_Matrix& result, const T_Vector& t)
{
    // The reset comes before t is read, so t must not be a row of result.
    result = IdentityMatrix;
    result.row[3] = t;
    return result;
}

T_Matrix& T_Matrix::scaling(T_Matrix& result, const T_Vector& s)
{
    result = IdentityMatrix;
    result.row[0].x = s.x;
    result.row[1].y = s.y;
    result.row[2].z = s.z;
    return result;
}

T_Matrix& T_Matrix::rotation_x(T_Matrix& result, float angle)
{
    float cs = std::cos(angle), sn = std::sin(angle);
    return result = T_Matrix({1, 0, 0}, {0, cs, sn}, {0, -sn, cs}, {0, 0, 0});
}

T_Matrix& T_Matrix::rotation_y(T_Matrix& result, float angle)
{
    float cs = std::cos(angle), sn = std::sin(angle);
    return result = T_Matrix({cs, 0, -sn}, {0, 1, 0}, {sn, 0, cs}, {0, 0, 0});
}

T_Matrix& T_Matrix::rotation_z(T_Matrix& result, float angle)
{
    float cs = std::cos(angle), sn = std::sin(angle);
    return result = T_Matrix({cs, sn, 0}, {-sn, cs, 0}, {0, 0, 1}, {0, 0, 0});
}

T_Matrix& T_Matrix::rotation_about_axis(T_Matrix& result, const T_Vector& pivot, T_Vector& axis, float angle)
{
    axis.normalized(axis);
    if (axis.equals(ZeroVector)) return result = IdentityMatrix;
    // get_angles normalises the vector it is called on, so it works on a copy and the caller's
    // axis is changed just once.
    T_Vector direction = axis;
    float azimuth, polar;
    direction.get_angles(azimuth, polar);
    T_Matrix ry, rz, move, frame, back, spin;
    rotation_y(ry, polar);
    rotation_z(rz, azimuth);
    translation(move, pivot);
    // The frame carries +Z onto the axis and the origin onto the pivot: the polar turn tips +Z
    // towards +X, the azimuth swings it round, then it is moved. For the axis +X the angles are
    // pi/2 and 0.
    frame = ry * rz * move;
    invert(back, frame);
    rotation_z(spin, angle);
    // Read left to right: into the axis's frame, the turn about its z, and out again, which leaves
    // points on the line where they were.
    return result = back * spin * frame;
}

T_Matrix& T_Matrix::shear(T_Matrix& result, int r, int c, float k)
{
    result = IdentityMatrix;
    // With r = 0, c = 1 and k = 2 the point (1, 0, 0) goes to (1, 2, 0). A diagonal or
    // out-of-range position leaves the identity.
    if (r != c && r >= 0 && r < 3 && c >= 0 && c < 3) result.row[r][c] = k;
    return result;
}

// The translation row is divided too, not just the 3x3 part.
T_Matrix& T_Matrix::divided(T_Matrix& result, float k) const
{
    for (int i = 0; i < 4; ++i) result.row[i] = row[i] / k;
    return result;
}

T_Matrix& T_Matrix::invert(T_Matrix& result, const T_Matrix& m)
{
    // m is read through this pointer until the end and result is assigned last, which lets
    // set_inverse pass one matrix as both.
    const T_Vector* r = m.row;
    double m00 = r[0].x, m01 = r[0].y, m02 = r[0].z;
    double m10 = r[1].x, m11 = r[1].y, m12 = r[1].z;
    double m20 = r[2].x, m21 = r[2].y, m22 = r[2].z;
    double det = m20 * (m01 * m12 - m02 * m11) + m21 * (m02 * m10 - m00 * m12) + m22 * (m00 * m11 - m01 * m10);
    T_Matrix inv;
    // A flattened matrix (a zero scale in a scene file) has no inverse; nor has one whose inverse
    // overflows a float. Its translation alone is undone then, so that no infinity reaches the
    // projection's conversions to integers.
    bool usable = det != 0.0;
    double a[9] = {};
    if (usable) {
        // The transposed cofactors in row order; divided by the determinant they are the inverse
        // of the 3x3 part.
        const double adjugate[9] = {m11 * m22 - m12 * m21, m02 * m21 - m01 * m22, m01 * m12 - m02 * m11,
                                    m12 * m20 - m10 * m22, m00 * m22 - m02 * m20, m02 * m10 - m00 * m12,
                                    m10 * m21 - m11 * m20, m01 * m20 - m00 * m21, m00 * m11 - m01 * m10};
        for (int i = 0; i < 9; ++i) {
            a[i] = adjugate[i] / det;
            // The bound sits below the largest float, about 3.4e38, so the conversions to float
            // further down stay in range.
            usable = usable && std::fabs(a[i]) <= 3.0e38;  // false for NaN too
        }
    }
    if (!usable) {
        inv.row[3] = -r[3];
        return result = inv;
    }
    inv.row[0] = {float(a[0]), float(a[1]), float(a[2])};
    inv.row[1] = {float(a[3]), float(a[4]), float(a[5])};
    inv.row[2] = {float(a[6]), float(a[7]), float(a[8])};
    // Undoing p' = p R + t gives p = (p' - t) R^-1, so the new translation is -t turned by the
    // inverse, whose rows must be set by now. A scale of 2 with translation (4, 0, 0) inverts to
    // 0.5 and (-2, 0, 0).
    T_Vector t = -r[3];
    t.rotate(inv);
    inv.row[3] = t;
    return result = inv;
}

T_Matrix& T_Matrix::set_inverse(const T_Matrix& m)
{
    return invert(*this, m);
}

T_Matrix& T_Matrix::transposed(T_Matrix& result, const T_Matrix& m)
{
    // Built apart so that set_transposed can pass this matrix as source and result.
    T_Matrix t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.row[i][j] = m.row[j][i];
    t.row[3] = m.row[3];
    return result = t;
}

T_Matrix& T_Matrix::set_transposed(const T_Matrix& m)
{
    return transposed(*this, m);
}

double T_Matrix::determinant() const
{
    double det = 0.0;
    // Expansion along row 0; the cofactors carry their own signs, so the terms are simply added.
    for (int c = 0; c < 3; ++c) det += row[0][c] * matrix3_cofactor(*this, 0, c);
    return det;
}

namespace {

// An angle from atan(-num / den), with the quadrant fixed by the sign of den and the special case den = 0.
double angle_from(double num, double den, double k)
{
    // atan reaches only from -pi/2 to pi/2, so a negative den adds half a turn. The results
    // therefore run up to 3pi/2 and are not wrapped to -pi..pi: num = 1, den = -1 gives 5pi/4.
    if (den > 0) return std::atan(-num / den);
    if (den < 0) return std::atan(-num / den) + pi;
    // With den 0 the angle is a quarter turn, and -num / k is its sine: q = -1 means +pi/2, q = 1
    // means -pi/2.
    double q = num / k;
    if (std::fabs(1 + q) < 1e-6) return half_pi;
    if (std::fabs(1 - q) < 1e-6) return -half_pi;
    return 0.0;
}

}  // namespace

// For a pure rotation the angles rebuild the 3x3 part as rotation_y(angles[1]) *
// rotation_x(angles[0]) * rotation_z(angles[2]). In that product the z of row 1 is the sine of
// angles[0], and the other elements used are scaled by its cosine, k.
void T_Matrix::to_angles(float angles[3], T_Vector& position) const
{
    position = row[3];
    double m12 = row[1].z;
    if (std::fabs(m12) <= 0.999999) {
        // The arcsine written through atan; the limit in the test above keeps the square root away
        // from 0.
        double a0 = std::atan(m12 / std::sqrt(1 - m12 * m12));
        double k = std::cos(a0);
        angles[0] = float(a0);
        angles[1] = float(angle_from(row[0].z, row[2].z, k));
        angles[2] = float(angle_from(row[1].x, row[1].y, k));
    } else {
        // At a quarter turn about x the y and z turns act about the same line and cannot be told
        // apart, so y is set to 0 and row 0 yields the whole turn as z.
        angles[0] = float(m12 > 0.999999 ? half_pi : -half_pi);
        angles[1] = 0.0f;
        double m00 = row[0].x, m01 = row[0].y;
        double a2;
        if (m00 > 0)
            a2 = std::atan(m01 / m00);
        else if (m00 < 0)
            a2 = std::atan(m01 / m00) + pi;
        else
            a2 = m01 > 0.999999 ? half_pi : m01 < -0.999999 ? -half_pi : 0.0;
        angles[2] = float(a2);
    }
}

void T_Matrix::read(std::istream& in)
{
    for (T_Vector& r : row) r.read(in);
}

void T_Matrix::write(std::ostream& out) const
{
    for (const T_Vector& r : row) r.write(out);
}

// ---- T_Plane ----

void T_Plane::read(std::istream& in)
{
    T_Vector n;
    n.read(in);
    nx = n.x, ny = n.y, nz = n.z;
    d = read_float(in);
}

double T_Plane::distance(const T_Vector& p) const
{
    return double(p.x) * nx + double(p.y) * ny + double(p.z) * nz + d;
}

int T_Plane::side(const T_Vector& p) const
{
    double v = distance(p);
    // The tolerance applies to the unscaled value: with a normal of length 2 it is a true distance
    // of 5e-6.
    return v > zero_length ? 1 : v < -zero_length ? -1 : 0;
}

int T_Plane::equals(const T_Plane& other) const
{
    // Coefficients are compared, not the sets of points: the same plane with its normal reversed
    // or scaled is unequal.
    return normal().equals(other.normal()) && std::fabs(double(d) - other.d) < zero_length ? 1 : 0;
}

T_Plane& T_Plane::transformed(T_Plane& result, const T_Matrix& m) const
{
    T_Vector n = normal();
    float shift = dot(n, m.row[3]);
    n.rotate(m);
    result.nx = n.x, result.ny = n.y, result.nz = n.z;
    result.d = d + shift;
    return result;
}

void T_Plane::transform(const T_Matrix& m)
{
    transformed(*this, m);
}

int T_Plane::intersect_line(T_Vector& point, const T_Vector& p1, const T_Vector& p2) const
{
    T_Vector dir;
    (p2 - p1).normalized(dir);
    // dir has unit length, so the parallel test does not depend on how far apart the points are.
    // Coinciding points give a zero dir and return 0 as well.
    double denom = double(nx) * dir.x + double(ny) * dir.y + double(nz) * dir.z;
    if (std::fabs(denom) < zero_length) return 0;
    // For the plane z = 0 and the points (0, 0, 2) and (0, 0, -2), denom is -1 and s is 2, so the
    // point is the origin and the result 1.
    double s = -distance(p1) / denom;
    point = {float(p1.x + s * dir.x), float(p1.y + s * dir.y), float(p1.z + s * dir.z)};
    // The point is already on the line, so comparing it axis by axis with the ends is enough to
    // place it. It stays written when 2 is returned.
    for (int i = 0; i < 3; ++i) {
        if ((point[i] > p1[i] && point[i] > p2[i]) || (point[i] < p1[i] && point[i] < p2[i])) return 2;
    }
    auto same = [&](const T_Vector& e) { return point.x == e.x && point.y == e.y && point.z == e.z; };
    if (same(p1) || same(p2)) return 2;
    return 1;
}

T_Plane& triangle_normal(T_Plane& plane, const T_Vector& a, const T_Vector& b, const T_Vector& c)
{
    // The order of the points sets the facing: the origin, +X, +Y gives +Z. The length is twice
    // the triangle's area, so areas below 0.00005 count as degenerate.
    T_Vector n = cross(b - a, c - a);
    if (n.length() < 0.0001)
        n = {0, -1, 0};
    else
        n.normalize();
    plane.nx = n.x, plane.ny = n.y, plane.nz = n.z;
    // This puts a on the plane, also when the fallback normal is used.
    plane.d = -dot(n, a);
    return plane;
}

// ---- point sets ----

int points_collinear(const T_Vector& a, const T_Vector& b, const T_Vector& c)
{
    // Two coinciding points always share a line with the third, and their difference would have no
    // direction to compare below.
    if (a.equals(b) || b.equals(c) || a.equals(c)) return 1;
    T_Vector u, v;
    (b - a).normalized(u);
    (c - b).normalized(v);
    // The cosine between the two directions, near 1 or -1 on a line. The tolerance lets through a
    // bend of about 0.0045 radians.
    double uv = double(u.x) * v.x + double(u.y) * v.y + double(u.z) * v.z;
    return std::fabs(uv - 1) < zero_length || std::fabs(uv + 1) < zero_length ? 1 : 0;
}

int point_on_segment(const T_Vector& p, const T_Vector& a, const T_Vector& b)
{
    // The way from a to b through p is longer than the direct one unless p lies between them. On a
    // segment 2 long, a point 0.003 off the middle still passes.
    double gap = (a - b).length() - ((p - a).length() + (p - b).length());
    return std::fabs(gap) <= zero_length ? 1 : 0;
}

int segment_touches_sphere(const T_Vector& p1, const T_Vector& p2, const T_Vector& centre, double radius)
{
    // Catches a segment wholly inside the sphere too, whose crossings below would both fall
    // outside 0..1.
    if ((p1 - centre).length() < radius || (p2 - centre).length() < radius) return 1;
    T_Vector d = p2 - p1, f = p1 - centre;
    double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    double b = 2 * (double(d.x) * f.x + double(d.y) * f.y + double(d.z) * f.z);
    double c = double(f.x) * f.x + double(f.y) * f.y + double(f.z) * f.z - radius * radius;
    // The roots are the fractions of the segment where it crosses the surface. From (-2, 0, 0) to
    // (2, 0, 0) with radius 1 about the origin, a = 16, b = -16, c = 3, and they are 0.25 and
    // 0.75.
    double disc = b * b - 4 * a * c;
    // a is 0 when both ends coincide; they were tested above, and the division must not be
    // reached.
    if (disc < 0 || a == 0) return 0;
    double root = std::sqrt(disc);
    double t1 = (-b - root) / (2 * a), t2 = (-b + root) / (2 * a);
    return (t1 >= 0 && t1 <= 1) || (t2 >= 0 && t2 <= 1) ? 1 : 0;
}

// ---- determinants and solver ----

double cofactor_n(const double* a, int i, int j, int n)
{
    // A 2 x 2 takes the opposite element directly, because determinant_n gives 0 for the 1 x 1
    // minor. For rows (3, 1) and (2, 4) the cofactors 4 and -2 lead to the determinant 3 * 4 - 1 *
    // 2 = 10.
    if (n == 2) {
        static const int pick[2][2][2] = {{{1, 1}, {1, 0}}, {{0, 1}, {0, 0}}};
        double v = a[pick[i][j][0] * 2 + pick[i][j][1]];
        return (i + j) % 2 ? -v : v;
    }
    // This zero is what makes a 1 x 1 determinant 0, so solve_linear returns 0 for n = 1.
    if (n < 2) return determinant_n(nullptr, 0);
    std::vector<double> minor(size_t(n - 1) * size_t(n - 1));
    size_t k = 0;
    for (int r = 0; r < n; ++r) {
        if (r == i) continue;
        for (int c = 0; c < n; ++c)
            if (c != j) minor[k++] = a[r * n + c];
    }
    double det = determinant_n(minor.data(), n - 1);
    return (i + j) % 2 ? -det : det;
}

double determinant_n(const double* a, int n)
{
    if (n <= 0) return 0.0;
    double det = 0.0;
    // Recurses with cofactor_n down to 2 x 2, so the work grows factorially with n.
    for (int j = 0; j < n; ++j) det += a[j] * cofactor_n(a, 0, j, n);
    return det;
}

int solve_linear(const double* a, const double* b, double* x, int n)
{
    // copy below holds 16 elements, which is the reason for the limit of 4.
    if (n > 4 || n <= 0) return 0;
    double det = determinant_n(a, n);
    if (std::fabs(det) < zero_length) return 0;
    double copy[16];
    // Each round starts again from a and puts b in column k, so x must not overlap either input.
    // For 2x + y = 5 and x + 3y = 10 the determinant is 5, giving 15/5... less 10/5 = 1 for x, and
    // 3 for y.
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n * n; ++i) copy[i] = a[i];
        for (int r = 0; r < n; ++r) copy[r * n + k] = b[r];
        x[k] = determinant_n(copy, n) / det;
    }
    return 1;
}

double matrix3_cofactor(const T_Matrix& m, int r, int c)
{
    // The two indices left when r is struck out, in ascending order, as the sign by parity below
    // requires; r = 1 leaves 0 and 2.
    int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2;
    int c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
    double v = double(m.row[r0][c0]) * m.row[r1][c1] - double(m.row[r0][c1]) * m.row[r1][c0];
    return (r + c) % 2 ? -v : v;
}
