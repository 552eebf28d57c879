// Hinged scene objects pushed by boxes: a hard blow tilts the object's space about a horizontal
// axis across the blow; a harder one, or one on an object already leaning far, fells it flat and
// hides the geometry that was hit.
#include <algorithm>
#include <cmath>

#include "collision/moving_box.h"
#include "engine/diagnostics.h"
#include "physics/car_math.h"
#include "scene/node.h"

using namespace carm;

namespace {
constexpr float kNoEffect = 5000.0f;     // below this impulse nothing happens
constexpr float kFullTopple = 25000.0f;  // the impulse that turns an object by a right angle
constexpr float kTiltLimit = 2.094395102393333f;
constexpr float kRightAngle = 1.570796326795f;
constexpr float kFallAngle = -1.5707964f;
}  // namespace

void _MovingBox::take_hinge(const BoxView& v) {
    hinge_hit = v.hinge_hit;
    hinge_space = v.hinge_space;
    hinge_node = v.hinge_node;
    hinge_point = v.hinge_point;
}

void _MovingBox::clear_hinge() {
    hinge_hit = 0;
    hinge_node = hinge_space = nullptr;
    hinge_point = zero();
}

void _MovingBox::push_hinged_space() {
    if (hinge_hit != 1 || !hinge_space || hinge_space->nodeType() != NT_SPACE) return;
    // The momentum of the box's point that struck.
    const T_Vector r = point_through(contact_inv_matrix, hinge_point);
    const T_Vector J = (turn(state_matrix, cross(angular_velocity, r)) + velocity) * mass;
    const float Jn = len(J);
    if (!(Jn >= kNoEffect)) return;

    auto* space = static_cast<vrNodeSpace*>(hinge_space);
    T_Matrix rel;
    space->getMatrix(rel);
    if (!space->parent)
        FatalErrorf("Space[%s] has no parent. (Node[%s])", space->name() ? space->name() : "",
                    hinge_node && hinge_node->name() ? hinge_node->name() : "");
    T_Matrix parent_world;
    if (space->parent->nodeType() == NT_SPACE) static_cast<vrNodeSpace*>(space->parent)->getWorldMatrix(parent_world);
    const T_Vector Z = axis_z();
    const T_Matrix world = rel * parent_world;
    const T_Vector up = turn(world, Z);
    if (up.z < kHingedUpright) return;

    // The blow's horizontal direction, and the axis it tips the object about.
    const T_Vector d = unit(cross(cross(Z, J / Jn), Z));
    const T_Vector a1 = cross(Z, d);
    const float s = dot(up, a1), sigma = std::fabs(s);
    const T_Vector b = s >= 0 ? -Z : Z;
    const T_Vector axis = turn(inverse(world), unit(a1 * (1 - sigma) + b * sigma));

    const float alpha = (Jn - kNoEffect) * kRightAngle / (kFullTopple - kNoEffect);
    const float J_lim = kFullTopple * (kRightAngle - std::acos(std::clamp(up.z, -1.0f, 1.0f))) / kRightAngle;
    const T_Matrix tilted = rotation_about_axis(alpha, axis, zero()) * rel;
    const T_Vector up2 = turn(tilted * parent_world, Z);
    if (up2.z >= kHingedUpright && alpha <= kTiltLimit && (dot(up2, d) >= 0 || dot(up, d) <= 0)) {
        space->setMatrix(tilted, 0);
        return;
    }

    // It falls: the geometry hit is hidden, and a blow past what the object absorbs keeps the rest
    // of the box's motion.
    if (hinge_node) hinge_node->flags |= NODE_HIDDEN;
    const T_Vector A = turn(parent_world, cross(Z, up2));
    T_Vector fall = A;
    if (Jn > J_lim) {
        const float keep = 1 - J_lim / Jn;
        set_velocity(velocity * keep);
        set_angular_velocity(angular_velocity * keep);
        const float f = Jn / kFullTopple;
        fall = Jn <= kFullTopple ? A * (1 - f) + axis * f : axis;
    }
    // The fallen pose replaces the turn only: the object stays where its parent placed it.
    T_Matrix fallen = rotation_about_axis(kFallAngle, fall, zero());
    fallen.row[3] = rel.row[3];
    space->setMatrix(fallen, 0);
}
