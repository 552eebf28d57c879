// Sprite and marker nodes: a mask at a point, a mask chosen by on-screen size, a point cloud, a boxed group.
#pragma once

#include <vector>

#include "display/face.h"
#include "scene/node.h"

class vrNodeSprite : public vrNode {
public:
    vrNodeSprite() : vrNode(nullptr, NT_SPRITE) {}
    explicit vrNodeSprite(const char* name) : vrNode(name, NT_SPRITE) {}

    int getPosition(T_Vector& out) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;

    uint32_t projection = 0;  // 1: a point of the node's frame; 0: screen coordinates
    int32_t anchor = 0;
    T_Vector position;
    int32_t material = 0;
};

class vrNodeMSprite : public vrNode {
public:
    vrNodeMSprite() : vrNode(nullptr, NT_MSPRITE) {}
    explicit vrNodeMSprite(const char* name) : vrNode(name, NT_MSPRITE) {}

    int getPosition(T_Vector& out) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;

    // The level drawn for a size in pixels: the last whose threshold lies below it; -1 for none.
    int levelFor(float size) const;

    uint32_t projection = 0;
    int32_t anchor = 0;
    vrSphere sizeSphere;
    std::vector<float> thresholds;
    std::vector<int32_t> masks;
    T_Vector position;
};

class vrNodeSetPoint : public vrNode {
public:
    vrNodeSetPoint() : vrNode(nullptr, NT_SETPOINT) {}
    explicit vrNodeSetPoint(const char* name) : vrNode(name, NT_SETPOINT) {}

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;

    std::vector<DeviceLVertex> vertexBuffer;  // what a device draws as a point list
    std::vector<T_Vector> points;
    std::vector<uint32_t> colourWords;        // read from the file; the drawing does not use them
};

// Draws a point list of lit vertices on a hardware device; none on the software path.
using vrPointListDrawer = void (*)(vrRenderContext* context, const DeviceLVertex* vertices, size_t count);
extern vrPointListDrawer pointListDrawer;

class vrNodePyramid : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    vrNodePyramid() : vrNodeParent(nullptr, NT_PYRAMID, 1) {}
    explicit vrNodePyramid(const char* name) : vrNodeParent(name, NT_PYRAMID, 1) {}

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    vrSphere box;
};

// The accumulated scale of the context's top object frame (the length of its first row).
float contextScale(const vrRenderContext& context);
// Size in pixels of a sphere of the node's frame on the screen, or a negative value behind the
// near limit; depth receives the sphere centre's depth.
float screenSize(const vrRenderContext& context, const vrSphere& sphere, float& depth, float& scaled);
