// Glare of the sun and the moon with scene nodes.
#include "world/effects/glare_nodes.h"

#include <algorithm>
#include <cmath>

#include "engine/application.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "scene/node.h"
#include "scene/scene_services.h"
#include "world/effects/effect_lookup.h"
#include "world/effects/glare.h"

namespace {

// The cast is unchecked, so the name must belong to a vrNode and not to some other registered
// object.
vrNode* required_node(const std::string& name) {
    auto* node = static_cast<vrNode*>(findObject(nullptr, name.c_str()));
    if (!node) internal_error("Glare node not found:", name.c_str());
    return node;
}

void show(vrNode* node, bool shown) {
    if (shown)
        node->flags &= ~NODE_HIDDEN;
    else
        node->flags |= NODE_HIDDEN;
}

// Row 3 of the matrix holds the translation; the turn in the other rows is kept.
T_Matrix placed_at(const T_Matrix& turn, const T_Vector& at) {
    T_Matrix out = turn;
    out.row[3] = at;
    return out;
}

}  // namespace

// Clamping n to kMaxSpots keeps the indices 1 to n inside spots, which has one more entry for the
// source at index 0. With the moon's style n is the number of shimmer frames instead, so a single
// spot is looked up whatever its value. Both glare nodes stay hidden until the first run.
_LightOnGlass2::_LightOnGlass2(vrApplication* scene, double azimuth_, double elevation_, const char* prefix,
                               int32_t n_, int32_t kept_, int32_t flags_)
    : Task(kPriority), application(scene), azimuth(azimuth_), elevation(elevation_),
      n(std::clamp(n_, 0, kMaxSpots)), kept(kept_), flags(flags_) {
    const std::string p = prefix ? prefix : "";
    spots[0] = required_node(p + "s0");
    const int count = (flags & kMoonStyle) ? 1 : n;
    for (int j = 1; j <= count; ++j) spots[j] = required_node(p + "s" + std::to_string(j));
    for (int k = 0; k < 2; ++k) {
        glare[k] = required_node(p + "g" + std::to_string(k));
        show(glare[k], false);
    }
    if (scene) scene->tasks.add(this);
}

// Elevation is an angle here; there is no form that takes a row of the view.
void _LightOnGlass2::set_direction(double azimuth_, double elevation_, int32_t how) {
    if (!(how & kKeepAzimuth)) azimuth = azimuth_;
    if (!(how & kKeepElevation)) elevation = elevation_;
}

void _LightOnGlass2::update_intensity() {
    const double heading = application ? application->pose[3] + application->headingOffset : 0.0;
    const double pitch = application ? application->pose[4] : 0.0;
    intensity = glare_intensity(azimuth, elevation, heading, pitch);
}

// Turns straight ahead, (0, 1, 0), by the elevation and the azimuth, then by the inverse of the
// camera matrix, which takes the world direction into the viewer's frame. The result keeps length
// 1, as place_spots needs for its arc cosine and its distance of 50.
T_Vector _LightOnGlass2::view_direction() const {
    T_Matrix up, turn, camera, inverse;
    T_Matrix::rotation_x(up, float(elevation));
    T_Matrix::rotation_z(turn, float(azimuth));
    T_Vector d(0, 1, 0);
    d.rotate(up * turn);
    effect_camera(application, camera);
    T_Matrix::invert(inverse, camera);
    d.rotate(inverse);
    return d;
}

void _LightOnGlass2::place_spots(const T_Vector& d) {
    // The source faces the viewer from 50 units out: the z angle from the direction's slope, the
    // x angle from its heading (a z beyond -1..1 after rounding would give no angle).
    const double theta = std::acos(std::clamp(double(d.z), -1.0, 1.0));
    const double phi = std::atan2(d.y, d.x);
    // Both angles are measured from straight ahead: for (0, 1, 0) theta and phi are each pi/2, so
    // a and b are 0 and the sprite is not turned.
    const double a = one_turn_into_range(theta - kPi / 2), b = one_turn_into_range(kPi / 2 - phi);
    T_Matrix rx, rz;
    T_Matrix::rotation_x(rx, float(b));
    T_Matrix::rotation_z(rz, float(a));
    set_space_matrix(spots[0], placed_at(rx * rz, d * 50.0f), 0);
    if (flags & kMoonStyle) {
        const double time = application ? application->absoluteTime : 0.0;
        // Steps ten frames a second. The max keeps the divisor from being zero, for which fmod has
        // no usable result.
        set_case_child(glare[1], int(std::fmod(std::trunc(time * 10.0), double(std::max(n, 1)))));
        T_Matrix world, inverse;
        get_space_world_matrix(spots[0], world);
        T_Matrix::invert(inverse, world);
        // The z axis is brought into the source's own frame, so the shift is vertical however the
        // source is turned. Its length cancels the source's height at 50 units: an elevation of
        // 0.314 gives about -15.45, bringing the shimmer down to the viewer's level.
        T_Vector along(0, 0, 1);
        along.rotate(inverse);
        set_space_matrix(spots[1], placed_at(T_Matrix(), along * float(-50.0 * std::sin(elevation))), 0);
        return;
    }
    const T_Vector p = d * 50.0f;
    const float depth = p.y;
    // Rejects a source behind the viewer or almost level with it, and so keeps the divisions below
    // away from zero.
    bool seen = depth >= 0.1f;
    if (seen) {
        const float* f = application ? application->view_factors() : nullptr;
        const float halfH = f ? 0.5f * f[1] : 0.5f, halfV = f ? 0.5f * f[0] : 0.5f;
        // Compares slopes with half the view factors: at a depth of 40 and a width factor of 1.0,
        // x may reach 20 either way.
        seen = std::fabs(p.x / depth) <= halfH && std::fabs(p.z / depth) <= halfV;
    }
    if (!seen) {
        show(glare[0], false);
        show(glare[1], false);
        return;
    }
    show(glare[0], true);
    show(glare[1], !(flags & kSecondHidden));
    // The shift has no y part. Its share grows from 2/n to (n + 1)/n: with eight spots from 0.25
    // to 1.125, and spot 7 gets the whole of it.
    const T_Vector opposite(-p.x, 0, -p.z);
    for (int j = 1; j <= n; ++j)
        if (spots[j]) set_space_matrix(spots[j], placed_at(T_Matrix(), opposite * (float(j + 1) / float(n))), 0);
}

void _LightOnGlass2::run() {
    if (flags & kDisabled) {
        show(glare[0], false);
        show(glare[1], false);
        post(1);
        return;
    }
    // Shown before placing, because place_spots hides them again when the sun is out of view; the
    // moon's branch leaves them as set here.
    show(glare[0], true);
    show(glare[1], true);
    update_intensity();
    place_spots(view_direction());
    update_intensity();
    post(1);
}

_CarSun2::_CarSun2(vrApplication* scene, bool blinding)
    : _LightOnGlass2(scene, -0.78539815, 0.31415926, "sun_", 8, 215, blinding ? 8 : 0) {}

void _CarSun2::run() {
    _LightOnGlass2::run();
    // place_spots has read the flag by now, so hiding the second glare node lasts one run.
    flags &= ~kSecondHidden;
}

// Six is the frame count of the shimmer; the only nodes sought are moon_s0, moon_s1 and the two
// glare nodes.
_CarMoon2::_CarMoon2(vrApplication* scene) : _LightOnGlass2(scene, 2.35619445, 0.31415926, "moon_", 6, 215, kMoonStyle) {}

void _CarMoon2::run() {
    _LightOnGlass2::run();
    // The next run finds the flag and hides both glare nodes, unless it has been cleared in
    // between.
    flags |= kDisabled;
}
