// Glare of the sun and the moon over the 2D view.
#include "world/effects/glare.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/palette.h"
#include "display/surface.h"
#include "display/view_environment.h"
#include "engine/window.h"
#include "scene/module.h"
#include "scene/scene_appl.h"
#include "world/effects/effect_lookup.h"
#include "world/race_environment.h"

namespace {

}  // namespace

double one_turn_into_range(double a) {
    if (a > kPi) return a - 2.0 * kPi;
    if (a < -kPi) return a + 2.0 * kPi;
    return a;
}

namespace {

// Null both without a scene and without a view, so callers test the result before drawing.
ibSurface* view_surface(vrApplication* scene) {
    return scene && scene->surface ? scene->surface->surface() : nullptr;
}

struct ViewSize {
    int width = 320, height = 200;
    double vertical = 1.0, horizontal = 1.0;  // field angles
};

// The 320 by 200 default stands in when there is no view. The field angles come from the scene's
// factors, height first and width second, or from ViewerView's own defaults.
ViewSize view_size(vrApplication* scene) {
    ViewSize v;
    if (scene && scene->surface) {
        v.width = scene->surface->width();
        v.height = scene->surface->height();
    }
    ViewerView view;
    if (const float* f = scene ? scene->view_factors() : nullptr) {
        view.viewHeight = f[0];
        view.viewWidth = f[1];
    }
    v.vertical = viewAngle(view);
    v.horizontal = viewAngle2(view);
    return v;
}

// Heading is the pose's angle plus the separate headingOffset, and the sum may lie outside
// -pi..pi; one_turn_into_range is applied to the difference later.
double camera_heading(const vrApplication* scene) { return scene ? scene->pose[3] + scene->headingOffset : 0.0; }
double camera_pitch(const vrApplication* scene) { return scene ? scene->pose[4] : 0.0; }

// Draws a mask centred on a point.
void blit_centred(ibSurface* s, ibMask* mask, int x, int y) {
    if (mask) blit_mask(s, x - mask->width / 2, y - mask->height / 2, mask, -1);
}

// The surface's draw mode, opacity and sub-mode byte, given back at the end of a drawing.
class SurfaceState {
public:
    // Scoped guard: the surface is shared with other drawing, so the early ends of a function must
    // restore it too. A null surface makes both ends do nothing.
    explicit SurfaceState(ibSurface* s) : s_(s) {
        if (s_) {
            mode_ = s_->drawMode;
            blend_ = s_->blend;
            tint_ = s_->tint;
        }
    }
    ~SurfaceState() {
        if (s_) {
            s_->set_draw_mode(mode_);
            s_->blend = blend_;
            s_->tint = tint_;
        }
    }
    SurfaceState(const SurfaceState&) = delete;
    SurfaceState& operator=(const SurfaceState&) = delete;

private:
    ibSurface* s_;
    int32_t mode_ = kDrawSolid;
    float blend_ = 0.5f;
    uint8_t tint_ = 0;
};

}  // namespace

bool& glare_flashed() {
    static bool flashed = false;
    return flashed;
}

// The sum of cosines is 4 when the camera looks straight at the source, giving 1. Five squarings
// make the 32nd power, which narrows the peak: 0.3 radians off in heading alone gives 0.989 before
// and about 0.70 after. With the heights equal, the 0.1 threshold used for the flash and the flare
// row is reached about 0.76 radians off.
double glare_intensity(double azimuth, double elevation, double heading, double pitch) {
    const double da = one_turn_into_range(azimuth - heading);
    const double de = one_turn_into_range(elevation - pitch);
    double i = std::min((std::cos(da) + std::cos(de) + 2.0) * 0.25, 1.0);
    for (int k = 0; k < 5; ++k) i *= i;
    return i;
}

// --- the glare ---

_LightOnGlass::_LightOnGlass(vrApplication* scene, double azimuth_, double elevation_, ibMask** pictures_,
                             int32_t rangeEnd_, int32_t flags_)
    : Task(kPriority), application(scene), azimuth(azimuth_), rangeEnd(rangeEnd_), flags(flags_) {
    // Seven pictures are read with kMoonStyle and four without, so the caller's array must be at
    // least that long. Only the pointers are copied.
    std::copy_n(pictures_, (flags & kMoonStyle) ? 7 : 4, pictures);
    set_direction(azimuth_, elevation_, flags & kElevationRow);
    // Only 8-bit pictures are recoded: a later race finds this one converted already.
    if (pictures[0] && pictures[0]->pixelFormat == 1 && effect_bytes_per_pixel(scene) > 1 && scene &&
        scene->module && !scene->module->palettes.empty() && scene->module->palettes[0])
        pictures[0]->convert_to_screen_format(*scene->module->palettes[0]);
    if (auto* view = dynamic_cast<vrSceneAppl*>(scene)) palette = &view->palette;
    // The moon style has no flare row, so fore stays null there and each use of it is guarded.
    if (!(flags & kMoonStyle)) fore = new _LOnGlassFore(scene, this);
    if (scene) scene->tasks.add(this);
}

_LightOnGlass::~_LightOnGlass() {
    // Owner and flare row point at each other, and each destructor clears the other's pointer, so
    // they may be deleted in either order.
    if (fore) fore->owner = nullptr;
}

// Keeps elevation and rowOffset as two forms of one height: the angle feeds the intensity, the row
// offset feeds the drawing. With 200 rows and a vertical field of 1.0, a row 40 past centreRow
// gives elevation -0.2, and -0.2 given as an angle gives back 40.
void _LightOnGlass::set_direction(double azimuth_, double elevation_, int32_t how) {
    if (!(how & kKeepAzimuth)) azimuth = azimuth_;
    if (how & kKeepElevation) return;
    const ViewSize v = view_size(application);
    if (how & kElevationRow) {
        rowOffset = elevation_ - race_environment().row.centreRow;
        elevation = -rowOffset * v.vertical / v.height;
    } else {
        elevation = elevation_;
        rowOffset = -elevation * v.height / v.vertical;
    }
}

// The flare row is a separate task, so a restart or deletion has to be passed on to it explicitly.
void _LightOnGlass::post_restart(int32_t delay) {
    if (fore) fore->post_restart(delay);
    Task::post_restart(delay);
}

void _LightOnGlass::post_delete(int32_t delay) {
    if (fore) fore->post_delete(delay);
    Task::post_delete(delay);
}

// The heading difference is stored as well because draw turns it into the horizontal offset; this
// must run before draw.
void _LightOnGlass::update_intensity() {
    headingDifference = one_turn_into_range(azimuth - camera_heading(application));
    intensity = glare_intensity(azimuth, elevation, camera_heading(application), camera_pitch(application));
}

void _LightOnGlass::flash_palette() {
    // With more than one byte per pixel there is no palette to whiten, so nothing here applies.
    if (!application || !palette || !(flags & kPaletteFlash) || effect_bytes_per_pixel(application) != 1) return;
    if (intensity > 0.1) {
        // Full intensity gives 200 and the 0.1 threshold gives 20. With rangeEnd 215, entries 8 to
        // 215 go towards white and 216 to 255 towards black, while 0 to 7 are left alone.
        const int alpha = int(intensity * 200.0);
        palette->blend_range(8, rangeEnd, 255, 255, 255, alpha);
        if (rangeEnd < 255) palette->blend_range(rangeEnd + 1, 255, 0, 0, 0, alpha);
        application->paletteChangePending = 1;
        glare_flashed() = true;
    } else if (glare_flashed()) {
        application->paletteChangePending = 1;  // the frame's palette comes back unwhitened
        glare_flashed() = false;
    }
}

void _LightOnGlass::draw() {
    ibSurface* s = view_surface(application);
    const ViewSize v = view_size(application);
    const double pitch = camera_pitch(application);
    // Offsets run from the glare to the middle of the view. With a width of 320 and a horizontal
    // field of 1.0, a heading difference of 0.25 gives offsetX 80 and glareX 80. Vertically, the
    // pitch term and rowOffset cancel when elevation equals pitch, which puts the glare on the
    // middle row.
    offsetX = int32_t(v.width * headingDifference / v.horizontal);
    offsetY = int32_t(v.height * pitch / v.vertical + rowOffset);
    glareX = v.width / 2 - offsetX;
    glareY = v.height / 2 - offsetY;
    if (!s) return;
    SurfaceState kept(s);
    s->set_draw_mode((flags & kCoverage) ? kDrawCoverage : kDrawSolid);
    s->tint = 4;
    blit_centred(s, pictures[0], glareX, glareY);
    if (flags & kMoonStyle) {
        const double time = application ? application->absoluteTime : 0.0;
        // Ten frames a second over six pictures: at time 1.35 the count is 13, the remainder 1,
        // and pictures[2] is shown.
        ibMask* frame = pictures[1 + int(std::fmod(std::trunc(time * 10.0), 6.0))];
        // The horizon row depends on pitch alone, so the shimmer follows the glare sideways but
        // not in height.
        const int horizon = int(v.height / 2 - v.height * pitch / v.vertical);
        if (frame) blit_mask(s, glareX - frame->width / 2, horizon, frame, -1);
    }
}

void _LightOnGlass::run() {
    if (flags & kDisabled) {
        // Posting goes on while disabled, so clearing the flag is enough to bring the glare back.
        post(1);
        return;
    }
    // Only the top bit is replaced; the flare row's other flag bits stay as they are.
    if (fore) fore->flags = uint8_t((fore->flags & 0x7F) | ((flags & kRowHidden) ? 0x80 : 0));
    update_intensity();
    flash_palette();
    draw();
    // The intensity is taken again after drawing, and this later value is what the flare row reads
    // from its owner.
    update_intensity();
    post(1);
}

// --- the flare row ---

_LOnGlassFore::_LOnGlassFore(vrApplication* scene, _LightOnGlass* owner_)
    : Task(kPriority), application(scene), owner(owner_) {
    if (scene) scene->tasks.add(this);
}

_LOnGlassFore::~_LOnGlassFore() {
    if (owner) owner->fore = nullptr;
}

void _LOnGlassFore::run() {
    // Returning without a post ends the row's runs once the owner is gone.
    if (!owner) return;
    ibSurface* s = view_surface(application);
    if (!(flags & 0x80) && owner->intensity > 0.1 && s) {
        SurfaceState kept(s);
        s->set_draw_mode(kDrawTranslucent);
        s->blend = float(owner->intensity);
        // Spots start on the glare and advance a fifth of the offset each, cycling through
        // pictures 1 to 3. Spot 5 falls on the middle of the view and the rest beyond it: with
        // glareX 80 and offsetX 80, spot 5 is at 160 and spot 9 at 224.
        for (int i = 0; i < 10; ++i)
            blit_centred(s, owner->pictures[1 + i % 3], owner->glareX + (owner->offsetX * i) / 5,
                         int(owner->glareY + (owner->offsetY * i) / 5.0));
    }
    post(1);
}

// --- the race's sun and moon ---

_CarSun::_CarSun(vrApplication* scene, bool blinding, ibMask** pictures)
    : _LightOnGlass(scene, -0.78539815, 287.0, pictures, 215, kElevationRow | (blinding ? kPaletteFlash : 0)) {}

void _CarSun::run() {
    _LightOnGlass::run();
    // Cleared after the run, so the flag has already been handed to the flare row and hides it for
    // that run only.
    flags &= ~kRowHidden;
}

_CarMoon::_CarMoon(vrApplication* scene, ibMask** pictures)
    : _LightOnGlass(scene, 2.35619445, -0.31415926, pictures, 215, kMoonStyle) {}

void _CarMoon::run() {
    _LightOnGlass::run();
    // Set after the run, so clearing kDisabled buys exactly one drawing.
    flags |= kDisabled;
}

_LightOnGlass* create_sun(vrApplication* scene, bool blinding) {
    // Four entries, as the constructor copies four for a sun; the moon's array below needs seven.
    ibMask* pictures[4] = {};
    return effect_picture_run(scene, "sun_01.msk", 3, pictures) ? new _CarSun(scene, blinding, pictures) : nullptr;
}

_LightOnGlass* create_moon(vrApplication* scene) {
    ibMask* pictures[7] = {};
    return effect_picture_run(scene, "moon_01.msk", 6, pictures) ? new _CarMoon(scene, pictures) : nullptr;
}
