// The pose conversion of the truck model: body matrix to position and heading, pitch, roll and back.
#include "physics/car_math.h"

namespace carm {

// The matrix is Ry(c) x Rx(-b) x Rz(a) x T(position) for row vectors, so the forward axis is
// (-cos b sin a, cos b cos a, -sin b), the right axis has z = -sin c cos b and the up axis z = cos c cos b.
Pose to_pose(const T_Matrix& m) {
    Pose p;
    const T_Vector& right = m.row[0];
    const T_Vector& fwd = m.row[1];
    const T_Vector& up = m.row[2];
    p.x = m.row[3].x;
    p.y = m.row[3].y;
    p.z = m.row[3].z;
    double fl = std::sqrt(double(fwd.x) * fwd.x + double(fwd.y) * fwd.y + double(fwd.z) * fwd.z);
    double fz = fl > 0 ? fwd.z / fl : 0.0;
    if (fz > 1.0) fz = 1.0;
    if (fz < -1.0) fz = -1.0;
    p.b = -std::asin(fz);
    double horizontal = std::sqrt(double(fwd.x) * fwd.x + double(fwd.y) * fwd.y);
    if (horizontal > 1e-6 * (fl > 0 ? fl : 1.0)) {
        p.a = std::atan2(-double(fwd.x), double(fwd.y));
        p.c = std::atan2(-double(right.z), double(up.z));
    } else {
        // Pointing straight up or down: the roll folds into the heading.
        p.a = std::atan2(double(right.y), double(right.x));
        p.c = 0.0;
    }
    return p;
}

T_Matrix from_pose(const Pose& p) {
    T_Matrix ry, rx, rz;
    T_Matrix::rotation_y(ry, static_cast<float>(p.c));
    T_Matrix::rotation_x(rx, static_cast<float>(-p.b));
    T_Matrix::rotation_z(rz, static_cast<float>(p.a));
    T_Matrix m = ry * rx * rz;
    m.row[3] = T_Vector(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    return m;
}

}  // namespace carm
