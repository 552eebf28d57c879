// Rain on the windscreen and the wipers over the 2D view.
#include "world/effects/wipers.h"

#include <algorithm>
#include <cmath>

#include "display/draw2d.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/surface.h"
#include "engine/application.h"
#include "engine/random.h"
#include "engine/window.h"
#include "race/cameras/tv_monitor.h"
#include "scene/module.h"
#include "scene/node.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "world/effects/effect_lookup.h"

namespace {

ibSurface* surface_of(vrApplication* app) { return app && app->surface ? app->surface->surface() : nullptr; }


// The surface's draw mode, opacity and sub-mode byte, given back at the end of a drawing.
class KeptDrawState {
public:
    explicit KeptDrawState(ibSurface* s) : s_(s), mode_(s->drawMode), blend_(s->blend), tint_(s->tint) {}
    ~KeptDrawState() {
        s_->set_draw_mode(mode_);
        s_->blend = blend_;
        s_->tint = tint_;
    }
    KeptDrawState(const KeptDrawState&) = delete;
    KeptDrawState& operator=(const KeptDrawState&) = delete;

private:
    ibSurface* s_;
    int32_t mode_;
    float blend_;
    uint8_t tint_;
};

}  // namespace

// --- the common step ---

_Wipers::_Wipers(vrApplication* app, int32_t priority_, vrNode* wiper_, vrNode* wiperSpace_, vrNode* wiper1_,
                 vrNode* wiper1Space_)
    : Task(priority_), application(app), wiper(wiper_), wiperSpace(wiperSpace_), wiper1(wiper1_),
      wiper1Space(wiper1Space_) {
    if (app) app->tasks.add(this);
}

_Wipers::~_Wipers() {
    for (_Drop* drop : drops_) drop->owner = nullptr;
}

int _Wipers::glass_width() const { return glass ? glass->width : 0; }
int _Wipers::glass_height() const { return glass ? glass->height : 0; }

bool _Wipers::step() {
    const double dt = effect_frame_length(application);
    const double was = angle;
    if (flags & kWipersOn) {
        if (!falling) {
            angle += kSweepSpeed * dt;
            if (angle > kTop) {
                passDone = 1;
                falling = 1;
            }
        } else {
            angle -= kSweepSpeed * dt;
            if (angle < lowerLimit) falling = 0;
        }
    } else {
        passDone = 1;
    }
    if ((flags & kStopRequested) && runningDrops <= 0) {
        Task::post_delete(1);
        return false;
    }
    // A glass without pixels (or of no size, which every random place and pivot divides by) idles.
    const int w = glass_width(), h = glass_height();
    if (!splash || !runner || !glass || !glassImage || w <= 0 || h <= 0) return true;
    if ((flags & kRaining) && (flags & kRainShown)) {
        splashCarry += rate * dt;
        if (splashCarry > 1.0) {
            const int k = int(splashCarry);
            splashCarry -= k;
            for (int i = 0; i < k; ++i) {
                const int x = engine_random() % w, y = engine_random() % h;
                blit_mask(glass, x, y, splash, -1);
            }
        }
        runnerCarry += rate / 10.0 * dt;
        if (runnerCarry > 1.0) {
            const int k = int(runnerCarry);
            runnerCarry -= k;
            for (int i = 0; i < k; ++i) {
                const int x = engine_random() % w, y = engine_random() % h;
                (new _Drop(application, this, x, y))->post_restart(1);
                ++runningDrops;
            }
        }
    }
    if (flags & kWipersOn) wipe(was, angle);
    return true;
}

// The blades wipe the glass from the angle they stood at to where they stand now, a line at every
// step of pi/1000 for each of the two pivots.
void _Wipers::wipe(double from, double to) {
    const int x2 = int(std::trunc(glass_width() * secondPivot + pivotX));
    const int y2 = int(std::trunc(glass_height() * pivotFractionY));
    const double dir = to >= from ? 1.0 : -1.0;
    const int steps = int(std::fabs(to - from) / kSweepStep);
    for (int i = 0; i <= steps; ++i) {
        const double t = i == steps ? to : from + dir * kSweepStep * i;
        const double sn = std::sin(t), cs = std::cos(t);
        for (const auto& [px, py] : {std::pair{pivotX, pivotY}, std::pair{x2, y2}})
            draw_line(glass, int(px + innerRadius * sn), int(py - innerRadius * cs), int(px + outerRadius * sn),
                      int(py - outerRadius * cs), 0, 1);
    }
}

// --- the glass over the view ---

_Drops::_Drops(vrApplication* app, double rate_, vrApplication* view_, ibMask** pictures, vrNode* wiper_,
               vrNode* wiperSpace_, int32_t width, int32_t height, ibMask* rainPicture_, vrNode* wiper1_,
               vrNode* wiper1Space_)
    : _Wipers(app, kPriority, wiper_, wiperSpace_, wiper1_, wiper1Space_), rainPicture(rainPicture_), view(view_) {
    rate = rate_;
    if (pictures) {
        splash = pictures[0];
        runner = pictures[1];
    }
    ibSurface* target = surface_of(view);
    if (width <= 0) width = target ? target->width : 0;
    if (height <= 0) height = target ? target->height - 1 : 0;
    glass = new ibSurface(width, height, 1, 0);
    if (!glass->page()) {
        // The splash picture belongs to the module's table: it is only forgotten.
        delete glass;
        glass = nullptr;
        splash = nullptr;
    } else {
        clear_surface(glass, 0, 1);
        glassImage = new ibImage(glass);
    }
    outerRadius = glass_height();
}

_Drops::~_Drops() {
    delete glassImage;
    delete glass;
}

void _Drops::post_delete(int32_t delay) {
    if (runningDrops > 0)
        flags |= kStopRequested;
    else
        Task::post_delete(delay);
}

void _Drops::run() {
    const int w = glass_width(), h = glass_height();
    if (w > 0 && h > 0) {
        pivotX = 200;
        pivotY = h + 10;
        pivotFractionX = 200.0 / w;
        pivotFractionY = (h + 10.0) / h;
        secondPivot = outerRadius * 3.0 / (2.0 * w);
    }
    if (!step()) return;
    draw_blades();
    if (ibSurface* s = surface_of(view)) {
        if ((flags & kRainShown) && glassImage) {
            KeptDrawState kept(s);
            s->set_draw_mode(kDrawDisplace);
            s->tint = 3;
            s->blend = 0.0f;
            draw_image(s, 0, 0, glassImage);
        }
        if ((flags & kFallingRain) && (flags & kRaining))
            draw_falling_rain(s, rainPicture, rainOffset, effect_frame_length(application));
    }
    post(1);
}

// The blades stand a little before the view, turned about the view's axis by the wiper angle and
// scaled to the view's height, and are drawn with the scene's environment after the world.
void _Drops::draw_blades() {
    auto* scene = dynamic_cast<vrSceneAppl*>(view);
    const float* factors = view ? view->view_factors() : nullptr;
    if (!scene || !factors) return;
    const double vertical = factors[0], horizontal = factors[1];  // the view's height and width at distance 1
    const double halfX = 0.5 * horizontal, halfZ = 0.5 * vertical;
    const float s = float(2.3 * vertical);
    struct Blade {
        vrNode* space;
        vrNode* model;
        double fractionX;
    };
    const Blade blades[2] = {{wiperSpace, wiper, pivotFractionX}, {wiper1Space, wiper1, pivotFractionX + secondPivot}};
    for (const Blade& b : blades) {
        if (!b.space || !b.model || b.model->hidden()) continue;
        const double x = (2.0 * b.fractionX - 1.0) * halfX;
        const double z = (1.0 - 2.0 * pivotFractionY) * halfZ;
        T_Matrix scale, turn, move;
        T_Matrix::scaling(scale, T_Vector{s, 1.0f, s});
        T_Matrix::rotation_y(turn, float(angle + kTop));
        T_Matrix::translation(move, T_Vector{float(2.0 * x), 2.0f, float(2.0 * z)});
        set_space_matrix(b.space, scale * turn * move, 0);
        scene->render_in_camera_frame(b.model);
    }
}

// --- one running drop ---

_Drop::_Drop(vrApplication* app, _Wipers* owner_, int32_t x_, int32_t y_)
    : Task(kPriority), application(app), owner(owner_), x(x_), y(y_) {
    if (owner) owner->drops_.push_back(this);
    if (app) app->tasks.add(this);
    join(*this);
}

_Drop::~_Drop() {
    if (owner) std::erase(owner->drops_, this);
}

void _Drop::run() {
    if (!owner || !owner->glass || !owner->runner) {
        post_delete(1);
        return;
    }
    // 50 pixels a second; a frame of 20 ms kept as a float falls just short of one pixel, which
    // would leave every drop standing.
    const int s = int(std::trunc(effect_frame_length(application) * 50.0 + 1e-4));
    const int j = engine_random() % 8 - 4;
    for (int k = 1; k <= 3; ++k) blit_mask(owner->glass, x + j * k / 3, y + s * k / 3, owner->runner, -1);
    x += j;
    y += s;
    if (y < owner->glass->height) return;  // the ticker runs it again next tick
    --owner->runningDrops;
    post_delete(1);
}
