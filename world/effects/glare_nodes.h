// Glare of the sun or the moon with scene nodes (hardware rendering): _LightOnGlass2 places the
// source's sprite space in its direction before the viewer, shows or hides the two glare nodes and
// lines the flare spots up through the view's axis, or with the moon's style steps the second
// glare node's frames. _CarSun2 and _CarMoon2 are the race's two settings of it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math.h"
#include "engine/task.h"

class vrApplication;
class vrNode;

class _LightOnGlass2 : public Task {
public:
    enum Flag : int32_t {
        kMoonStyle = 0x04,
        kKeepAzimuth = 0x10,
        kKeepElevation = 0x20,
        kDisabled = 0x40,
        kSecondHidden = 0x80,
    };
    static constexpr int32_t kPriority = 31;
    static constexpr int kMaxSpots = 9;

    // Finds "<prefix>s0", the spots "<prefix>s1".. (n of them; with kMoonStyle only s1) and the glare
    // nodes "<prefix>g0", "<prefix>g1": a missing one is an internal error naming it.
    _LightOnGlass2(vrApplication* scene, double azimuth, double elevation, const char* prefix, int32_t n,
                   int32_t kept, int32_t flags);
    void set_direction(double azimuth, double elevation, int32_t how);
    void run() override;

    vrApplication* application;
    double azimuth, elevation, intensity = 0.0;
    vrNode* spots[kMaxSpots + 1] = {};
    int32_t n;
    vrNode* glare[2] = {};
    int32_t kept;
    int32_t flags;

private:
    void update_intensity();
    // The source's direction in the viewer's frame (x right, y ahead, z up).
    T_Vector view_direction() const;
    void place_spots(const T_Vector& d);
    void draw();
};

class _CarSun2 : public _LightOnGlass2 {
public:
    _CarSun2(vrApplication* scene, bool blinding);
    void run() override;
};

class _CarMoon2 : public _LightOnGlass2 {
public:
    explicit _CarMoon2(vrApplication* scene);
    void run() override;
};
