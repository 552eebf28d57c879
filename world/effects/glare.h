// Glare of the sun or the moon over the 2D view: _LightOnGlass draws the glare picture where the
// source stands on the screen (between the background and the world, which hides it), brightens
// the palette in 8-bit modes or shows a shimmer on the horizon; its foreground part _LOnGlassFore
// draws a row of flare spots across the view after the world. _CarSun and _CarMoon are the race's
// two settings of it.
#pragma once

#include <cstdint>

#include "engine/task.h"

struct ibMask;
struct ibPalette;
class vrApplication;
class _LOnGlassFore;

// An angle brought into -pi..pi by adding or taking one turn.
double one_turn_into_range(double a);
// Both angles brought into -pi..pi by one turn: (cos da + cos de + 2) / 4, at most 1, to the 32nd.
double glare_intensity(double azimuth, double elevation, double heading, double pitch);

class _LightOnGlass : public Task {
public:
    enum Flag : int32_t {
        kCoverage = 0x01,        // the glare in coverage mode, else solid
        kElevationRow = 0x02,    // the elevation argument is a row of the view
        kMoonStyle = 0x04,       // a shimmer on the horizon instead of the flare row
        kPaletteFlash = 0x08,    // 8-bit modes: the palette whitens with the intensity
        kKeepAzimuth = 0x10,     // set_direction leaves the azimuth
        kKeepElevation = 0x20,   // set_direction leaves the elevation
        kDisabled = 0x40,
        kRowHidden = 0x80,
    };
    static constexpr int32_t kPriority = 29;

    // pictures: the glare picture then three flare spots, or with kMoonStyle six shimmer frames.
    _LightOnGlass(vrApplication* scene, double azimuth, double elevation, ibMask** pictures, int32_t rangeEnd,
                  int32_t flags);
    ~_LightOnGlass() override;
    void set_direction(double azimuth, double elevation, int32_t flags);
    void post_restart(int32_t delay) override;
    void post_delete(int32_t delay) override;
    void run() override;

    vrApplication* application;
    double azimuth = 0.0, elevation = 0.0, intensity = 0.0;
    double rowOffset = 0.0;
    ibMask* pictures[7] = {};
    int32_t glareX = 0, glareY = 0, offsetX = 0, offsetY = 0;
    int32_t rangeEnd;
    _LOnGlassFore* fore = nullptr;
    int32_t flags;
    ibPalette* palette = nullptr;  // the scene's working palette that the flash whitens

private:
    double headingDifference = 0.0;
    void update_intensity();
    void flash_palette();
    void draw();
};

class _LOnGlassFore : public Task {
public:
    static constexpr int32_t kPriority = 12;
    _LOnGlassFore(vrApplication* scene, _LightOnGlass* owner);
    ~_LOnGlassFore() override;
    void run() override;

    vrApplication* application;
    _LightOnGlass* owner;  // null once the owner is gone
    uint8_t flags = 0;  // 0x80: hidden
};

// The sun: a row of the view for its height, the palette flash when blinding is on. It shows its
// flare row again after each step (a scene event hides it for one step).
class _CarSun : public _LightOnGlass {
public:
    _CarSun(vrApplication* scene, bool blinding, ibMask** pictures);
    void run() override;
};

// The moon: disabled again after each step, so that it only moves when the moon's azimuth event
// turns it.
class _CarMoon : public _LightOnGlass {
public:
    _CarMoon(vrApplication* scene, ibMask** pictures);
    void run() override;
};

// The race's sun or moon over the picture set's masks ("sun_01.msk" and the three after it,
// "moon_01.msk" and the six after it); null, with a warning naming the mask, when the scene's mask
// table lacks them.
_LightOnGlass* create_sun(vrApplication* scene, bool blinding);
_LightOnGlass* create_moon(vrApplication* scene);

// Whether the 8-bit palette is whitened at present (one restore after the last flash).
bool& glare_flashed();
