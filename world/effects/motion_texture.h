// The effect frame's animated texture segment (_MotionTexture): a half ring of textured quads in
// the scene whose texture steps through the pictures of a sheet, a task that runs it once a tick,
// and an optional life after which it deletes itself. The base of explosions, lightning bolts and
// the single-quad smoke clouds.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/task.h"
#include "scene/node_rsegment.h"

struct ibMaterial;
class vrApplication;

class _MotionTexture : public vrNodeRSegment, public Task {
public:
    // Made idle and hidden: the creator posts the first run. Frame count, columns, rows, period
    // and face count must be positive (the internal error otherwise). A null parent, or the
    // scene's own root, puts the segment into the viewer's room.
    _MotionTexture(vrApplication* scene, vrNode* parent, const T_Vector& position, float width, float height,
                   const char* material, int32_t frames, int32_t columns, int32_t rows, float period, float life,
                   int32_t priority, int32_t faces);
    ~_MotionTexture() override;

    void run() override { step(); }
    // One tick: the picture for the elapsed time, then the next run or, past the life, the deletion.
    virtual void step();
    // The next tick's run; the clouds over this segment are driven by their ticker instead.
    virtual void post_next() { post(1); }

    vrApplication* application;
    vrNode* parentNode;
    int32_t frameCount, columns, rows;
    int32_t frame = 0;
    int32_t faceCount;
    double period, life;
    double elapsed = 0.0;
    double columnStep, rowStep;
    ibMaterial* material = nullptr;
    int32_t materialIndex = -1;
};
