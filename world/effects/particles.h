// Particle clouds and flames: the single-quad cloud over the animated segment (_DustCloud2), the
// layered sprite cloud (_DustCloud), both growing, fading and drifting to a stop, and the looping
// layered flame (_Flame). Clouds end with their life; a flame lives until its owner deletes it.
// The clouds are many and short-lived: their scene's cloud ticker runs them, so that their starts,
// runs and ends hold no task requests of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/task.h"
#include "scene/node_sprite.h"
#include "world/effects/cloud_ticker.h"
#include "world/effects/motion_texture.h"

struct ibMask;
class vrApplication;

// The drift both clouds share: the velocity brakes by the deceleration until it would reverse,
// then stops once and for all (the deceleration becomes 0); the position moves by the velocity.
void drift_step(T_Vector& velocity, double& deceleration, T_Vector& position, double dt);

class _DustCloud2 : public _MotionTexture, public TickedCloud {
public:
    // One face, an n x n sheet; sizes and life are scene units and seconds (life must be positive).
    _DustCloud2(vrApplication* scene, vrNode* parent, const T_Vector& position, double startSize, double endSize,
                double period, double life, const char* material, int32_t n, int32_t priority);
    void step() override;
    void post_next() override {}
    void post_restart(int32_t delay) override { start_ticking(delay); }
    void post_delete(int32_t delay) override { end_ticking(delay); }
    int render(uint32_t flags, vrRenderContext* context) override;

    double startSize, endSize;
    double deceleration = 0.0;
    T_Vector velocity;
};

class _DustCloud : public vrNodeMSprite, public Task, public TickedCloud {
public:
    // K pictures in M layers from the mask table's entry `pictures` (K x M consecutive masks).
    _DustCloud(vrApplication* scene, vrNode* parent, double life, int32_t pictures, int32_t K, int32_t M,
               double startSize, double endSize, const T_Vector& position);
    ~_DustCloud() override;
    void run() override { step(); }
    void post_restart(int32_t delay) override { start_ticking(delay); }
    void post_delete(int32_t delay) override { end_ticking(delay); }
    virtual void step();
    int render(uint32_t flags, vrRenderContext* context) override;
    // The opacity of layer j of M with a fraction a of the life left; below 0.01 it is 0.
    static float layer_opacity(int j, int M, double a);

    vrApplication* application;
    double life, startSize, endSize;
    double elapsed = 0.0;
    int32_t pictureCount, layers;
    std::vector<ibMask*> table;  // the K x M masks of the run, empty when the run is missing
    std::vector<int32_t> indices;
    double deceleration = 0.0;
    T_Vector velocity;
};

class _Flame : public vrNodeMSprite, public Task {
public:
    // K pictures in M layers over F frames from the mask table's entry `pictures`.
    _Flame(vrApplication* scene, vrNode* parent, double period, double growth, int32_t pictures, int32_t K, int32_t M,
           int32_t F, double startSize, double endSize, const T_Vector& position);
    ~_Flame() override;
    void run() override { step(); }
    virtual void step();
    int render(uint32_t flags, vrRenderContext* context) override;

    vrApplication* application;
    double period, growth, startSize, endSize;
    double elapsed = 0.0;
    int32_t pictureCount, layers, frames;
    int32_t frame = 0;
    std::vector<ibMask*> table;
    std::vector<int32_t> indices;
};
