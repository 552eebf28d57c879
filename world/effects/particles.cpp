// Particle clouds and flames.
#include "world/effects/particles.h"

#include <algorithm>
#include <cmath>

#include "display/material.h"
#include "display/mask.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "scene/module.h"
#include "scene/scene_appl.h"
#include "world/effects/effect_lookup.h"

void drift_step(T_Vector& velocity, double& deceleration, T_Vector& position, double dt) {
    if (deceleration != 0.0) {
        T_Vector unit = velocity;
        const double length = unit.length();
        if (length > 0.0) unit = unit / float(length);
        const T_Vector dv = unit * float(-deceleration * dt);
        velocity += dv;
        // After the change, velocity and dv agree in direction only if the slowing went past zero.
        // Speed 1 with deceleration 4 over 0.5 would become -1, so the motion stops there instead
        // of turning back, and clearing the deceleration skips this part from then on.
        if (dot(velocity, dv) > 0.0f) {
            velocity = T_Vector();
            deceleration = 0.0;
        }
    }
    position += velocity * float(dt);
}

namespace {


// The run of masks from the scene module's table, or none when the run does not fit it.
std::vector<ibMask*> mask_run(vrApplication* scene, int32_t first, int32_t count) {
    std::vector<ibMask*> run;
    vrModule* module = scene ? scene->module : nullptr;
    // A run of 6 from index 10 needs at least 16 masks. The empty result makes the clouds and
    // flames draw nothing.
    if (!module || first < 0 || count < 1 || size_t(first) + size_t(count) > module->masks.size()) return run;
    // Plain pointers are borrowed; the module's table keeps ownership, so its masks must outlive
    // the run.
    for (int32_t i = 0; i < count; ++i) run.push_back(module->masks[size_t(first + i)].get());
    return run;
}

// The sprite node's common set-up: K pictures with layer 0's widths, placed at the position.
void setup_sprite(vrNodeMSprite& node, const std::vector<ibMask*>& table, int32_t K, double size,
                  const T_Vector& at) {
    node.projection = 1;
    node.anchor = 4;
    // Both lists get K entries, and render later copies K indices into masks, so this size must
    // match the pictures in a layer. A picture missing from the table leaves a threshold of 0.
    node.thresholds.assign(size_t(K), 0.0f);
    node.masks.assign(size_t(K), 0);
    for (int32_t k = 0; k < K && size_t(k) < table.size(); ++k)
        node.thresholds[size_t(k)] = table[size_t(k)] ? float(table[size_t(k)]->width) : 0.0f;
    node.position = at;
    node.sphere.centre = at;
    node.sphere.radius = float(size);
    // Two spheres are kept because render changes only sizeSphere's radius to scale the drawing,
    // while sphere keeps the radius given here.
    node.sizeSphere = node.sphere;
}

void place(vrApplication* scene, vrNode* parent, vrNode* node) {
    vrNode* into = parent ? parent : effect_room(scene);
    if (into) into->placeNode(node);
}

// Draws the sprite's layers with the table swapped in and the surface's mode and opacity kept.
class LayerDraw {
public:
    // Indices in the node's masks refer to the effect's own table, so the context must point at it
    // while the layers are drawn. The context holds a bare pointer into the table, which must not
    // be resized during this object's life.
    LayerDraw(vrRenderContext& context, std::vector<ibMask*>& table)
        : c_(context), masks_(context.maskSource) {
        c_.maskSource = vrRenderContext::MaskSource{table.data(), int32_t(table.size()), nullptr};
        if (ibSurface* s = c_.target) {
            mode_ = s->set_draw_mode(kDrawTranslucent);
            blend_ = s->blend;
            s->blend = 1.0f;
        }
    }
    ~LayerDraw() {
        c_.maskSource = masks_;
        if (ibSurface* s = c_.target) {
            s->blend = blend_;
            s->set_draw_mode(mode_);
        }
    }
    LayerDraw(const LayerDraw&) = delete;
    LayerDraw& operator=(const LayerDraw&) = delete;

    // One layer at an opacity, in translucent mode or the mode found.
    void layer(vrNodeMSprite& node, float opacity, bool translucent) {
        if (ibSurface* s = c_.target) {
            s->blend = opacity;
            s->set_draw_mode(translucent ? kDrawTranslucent : mode_);
        }
        // The qualified call runs the base class's drawing; a virtual call would enter the
        // effect's own render again and never end.
        node.vrNodeMSprite::render(0, &c_);
    }
    int previousMode() const { return mode_; }

private:
    vrRenderContext& c_;
    vrRenderContext::MaskSource masks_;  // the context's, put back when the layers are drawn
    int mode_ = kDrawSolid;
    float blend_ = 1.0f;
};

}  // namespace

// --- single-quad cloud ---

_DustCloud2::_DustCloud2(vrApplication* scene, vrNode* parent, const T_Vector& at, double start, double end,
                         double period_, double life_, const char* materialName, int32_t n, int32_t priority_)
    : _MotionTexture(scene, parent, at, float(start), float(start), materialName, n * n, n, n, float(period_),
                     float(life_), priority_, 1),
      startSize(start), endSize(end) {
    // Life is a divisor in step and in render.
    require_positive(life_, "cloud life");
    if (material) {
        material->flags |= kMatTransparent;
        material->transparency = 0.0f;
    }
    join(*this);
}

// The quad is rebuilt for each tick around its own centre, its edge going from the start to the
// end size. Life 4, elapsed 1 and sizes 2 to 6 give an edge of 3 and h of 1.5. The base step comes
// last because it advances elapsed and may post the deletion.
void _DustCloud2::step() {
    const double dt = effect_frame_length(application);
    const double f = std::clamp((life - elapsed) / life, 0.0, 1.0);
    const float h = float(((1.0 - f) * endSize + f * startSize) * 0.5);
    vrRFace& face = faces[0];
    face.a = {-h, h, h, -h};
    face.b = {-h, -h, h, h};
    face.c.clear();
    drift_step(velocity, deceleration, position, dt);
    updateBounds();
    _MotionTexture::step();
}

int _DustCloud2::render(uint32_t flags_, vrRenderContext* context) {
    // Transparency belongs to the material and not to the segment, so it is written at each
    // drawing. It rises from 0 to 1 over the life: 0.25 after a quarter of it.
    if (material) material->transparency = float(1.0 - std::clamp((life - elapsed) / life, 0.0, 1.0));
    return vrNodeRSegment::render(flags_, context);
}

// --- layered sprite cloud ---

_DustCloud::_DustCloud(vrApplication* scene, vrNode* parent, double life_, int32_t pictures, int32_t K, int32_t M,
                       double start, double end, const T_Vector& at)
    : Task(100), application(scene), life(life_), startSize(start), endSize(end), pictureCount(K), layers(M) {
    require_positive(life_, "cloud life");
    require_positive(K, "cloud pictures");
    require_positive(M, "cloud layers");
    table = mask_run(scene, pictures, K * M);
    indices.resize(size_t(K * M));
    // Entries number the cloud's own table from 0, not the module's, as LayerDraw puts that table
    // in the context.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = int32_t(i);
    setup_sprite(*this, table, K, end, at);
    place(scene, parent, this);
    if (scene) scene->tasks.add(this);
    join(*this);
}

_DustCloud::~_DustCloud() { vrNodeMSprite::detach(); }

// Posts no further run itself, unlike the flame's step; only the deletion is posted once the life
// is over. Both sphere centres must follow the position, since drift_step moves nothing else.
void _DustCloud::step() {
    const double dt = effect_frame_length(application);
    elapsed += dt;
    drift_step(velocity, deceleration, position, dt);
    sphere.centre = sizeSphere.centre = position;
    if (elapsed >= life) post_delete(1);
}

// The front factor falls from 1 at layer 0 towards 0.5: four layers have 1, 0.875, 0.75 and 0.625.
// With a at 0.8, layer 2 gets 0.6. The caller's a turns negative when elapsed passes the life,
// hence the max.
float _DustCloud::layer_opacity(int j, int M, double a) {
    const double o = ((1.0 - double(j) / M) * 0.5 + 0.5) * std::max(a, 0.0);
    return o < 0.01 ? 0.0f : float(o);
}

int _DustCloud::render(uint32_t, vrRenderContext* context) {
    if (!context || table.empty() || hidden()) return 0;
    LayerDraw draw(*context, table);
    sizeSphere.radius = float(startSize + (endSize - startSize) * elapsed / life);
    // On surfaces with more than one byte per pixel, layer 0 is drawn in the mode the surface
    // already had; the other layers are translucent.
    const bool wide = context->target && context->target->bytesPerPixel != 1;
    for (int j = 0; j < layers; ++j) {
        // Each layer takes the next K indices: with three pictures, layer 1 uses entries 3, 4 and
        // 5.
        std::copy_n(indices.begin() + j * pictureCount, pictureCount, masks.begin());
        draw.layer(*this, layer_opacity(j, layers, 1.0 - elapsed / life), !(wide && j == 0));
    }
    return 1;
}

// --- flame ---

_Flame::_Flame(vrApplication* scene, vrNode* parent, double period_, double growth_, int32_t pictures, int32_t K,
               int32_t M, int32_t F, double start, double end, const T_Vector& at)
    : Task(0), application(scene), period(period_), growth(growth_), startSize(start), endSize(end),
      pictureCount(K), layers(M), frames(F) {
    require_positive(period_, "flame period");
    require_positive(K, "flame pictures");
    require_positive(M, "flame layers");
    require_positive(F, "flame frames");
    // Masks are ordered by frame, then layer, then picture, so three pictures, two layers and four
    // frames need 24 in a row.
    table = mask_run(scene, pictures, K * M * F);
    indices.resize(size_t(K * M * F));
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = int32_t(i);
    setup_sprite(*this, table, K, end, at);
    place(scene, parent, this);
    if (scene) scene->tasks.add(this);
}

_Flame::~_Flame() { vrNodeMSprite::detach(); }

// Repeats its frames until it is deleted from elsewhere, having no life of its own. Time is added
// before the frame is chosen: 0.75 elapsed with a period of 0.2 is count 3, which is frame 0 when
// there are three frames.
void _Flame::step() {
    elapsed += effect_frame_length(application);
    frame = int32_t(std::fmod(std::trunc(elapsed / period), double(frames)));
    post(1);
}

int _Flame::render(uint32_t, vrRenderContext* context) {
    if (!context || table.empty() || hidden()) return 0;
    LayerDraw draw(*context, table);
    sizeSphere.radius = float(elapsed < growth ? startSize + (endSize - startSize) * elapsed / period : endSize);
    for (int j = 0; j < layers; ++j) {
        // With three pictures and two layers, frame 2 and layer 1 start at (2 * 2 + 1) * 3 = 15.
        std::copy_n(indices.begin() + (frame * layers + j) * pictureCount, pictureCount, masks.begin());
        // Opacity falls evenly from 1 to 1/M, so the last layer still shows: two layers get 1 and
        // 0.5.
        draw.layer(*this, float(1.0 - double(j) / layers), true);
    }
    return 1;
}
