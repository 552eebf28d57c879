// The animated texture segment of the effect frame.
#include "world/effects/motion_texture.h"

#include <cmath>

#include "scene/scene_appl.h"
#include "world/effects/effect_lookup.h"

_MotionTexture::_MotionTexture(vrApplication* scene, vrNode* parent, const T_Vector& at, float width, float height,
                               const char* materialName, int32_t frames, int32_t columns_, int32_t rows_,
                               float period_, float life_, int32_t priority_, int32_t faces_)
    : Task(priority_), application(scene), parentNode(parent), frameCount(frames), columns(columns_), rows(rows_),
      faceCount(faces_), period(period_), life(life_) {
    require_positive(frames, "frame count");
    require_positive(columns_, "columns");
    require_positive(rows_, "rows");
    require_positive(period_, "frame period");
    require_positive(faces_, "face count");
    columnStep = 1.0 / columns;
    rowStep = 1.0 / rows;
    materialIndex = effect_material(scene, materialName, &material);

    if (faceCount > 1) height *= 1.5f;
    const double w = width * 0.5, a = 3.14159265358979 / faceCount;
    // One picture is shared by all the faces: four columns and two faces give each face 0.125 of
    // the sheet's width.
    const float s = float(columnStep / faceCount), rs = float(rowStep);
    faces.resize(size_t(faceCount));
    for (int i = 0; i < faceCount; ++i) {
        vrRFace& f = faces[size_t(i)];
        const double a0 = i * a, a1 = (i + 1) * a;
        f.flags = kFaceOwnUV;
        f.vertexCount = 4;
        f.u = {s * i, s * (i + 1), s * (i + 1), s * i};
        f.v = {rs, rs, 0, 0};
        const float x0 = float(-w * std::cos(a0)), x1 = float(-w * std::cos(a1));
        const float z0 = float(-0.9 * w * std::sin(a0)), z1 = float(-0.9 * w * std::sin(a1));
        f.a = {x0, x1, 1.5f * x1, 1.5f * x0};
        f.b = {0, 0, height, height};
        f.c = {z0, z1, 1.5f * z1, 1.5f * z0};
        f.material = uint16_t(materialIndex < 0 ? 0xFFFF : materialIndex);
    }
    position = at;
    updateBounds();

    vrNode* root = scene && scene->module ? scene->module->roots : nullptr;
    vrNode* into = parent && parent != root ? parent : effect_room(scene);
    if (into) into->placeNode(this);
    if (scene) scene->tasks.add(this);
    // Stays hidden until step sees a runCount of 0.
    flags |= NODE_HIDDEN;
}

_MotionTexture::~_MotionTexture() { vrNodeRSegment::detach(); }

void _MotionTexture::step() {
    // A first run starts the animation from its beginning and makes the segment visible.
    if (runCount == 0) {
        elapsed = 0.0;
        flags &= ~NODE_HIDDEN;
    }
    // With a period of 0.1, 16 frames and four columns, 0.75 elapsed is frame 7: row 1, column 3,
    // so u starts at 0.75 and v spans 0.25 to 0.5.
    frame = int32_t(std::fmod(std::trunc(elapsed / period), double(frameCount)));
    const int32_t row = frame / columns, column = frame % columns;
    for (int i = 0; i < faceCount; ++i) {
        vrRFace& f = faces[size_t(i)];
        const float c = float(column * columnStep), s = float(columnStep / faceCount);
        f.u = {c + s * i, c + s * (i + 1), c + s * (i + 1), c + s * i};
        const float v1 = float((row + 1) * rowStep), v0 = float(row * rowStep);
        f.v = {v1, v1, v0, v0};
    }
    // A life of zero or less repeats the sheet without end. Past the life, the deletion replaces
    // the next post.
    if (life > 0.0 && elapsed > life) {
        post_delete(1);
        return;
    }
    // Added last, so the first run shows frame 0.
    elapsed += application ? application->frameLength : 0.0;
    post_next();
}
