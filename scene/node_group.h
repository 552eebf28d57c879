// Structural nodes: the space-placed group, the static group, the splitting plane and the function leaf.
#pragma once

#include <vector>

#include "scene/node.h"

class vrNodeGroup : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    vrNodeGroup() : vrNodeParent(nullptr, NT_GROUP, 1) {}
    explicit vrNodeGroup(const char* name) : vrNodeParent(name, NT_GROUP, 1) {}

    int getPosition(T_Vector& out) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;
    void* getAttached() const override { return collisionProxy; }

    vrNode* collisionProxy = nullptr;
    vrNodeSpace* space = nullptr;  // without one the group lies in its parent's frame
    uint32_t surface = 0;

private:
    vrPlacedInverse placed_;
};

class vrNodeStGroup : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    vrNodeStGroup() : vrNodeParent(nullptr, NT_STGROUP, 1) {}
    explicit vrNodeStGroup(const char* name) : vrNodeParent(name, NT_STGROUP, 1) {}

    int placeNode(vrNode* node) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;
    void* getAttached() const override { return collisionProxy; }

    vrNode* collisionProxy = nullptr;
    uint32_t surface = 0;
};

class vrNodePlane : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    vrNodePlane() : vrNodeParent(nullptr, NT_PLANE, 3) {}
    explicit vrNodePlane(const char* name) : vrNodeParent(name, NT_PLANE, 3) {}

    int placeNode(vrNode* node) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    T_Plane plane;  // list 0 in front (n . p + d > 0), list 1 on the plane, list 2 behind
};

// A function registered by name that a function node calls to draw.
struct vrSceneFunction {
    int (*call)(uint32_t flags, vrRenderContext* context, vrNode* node) = nullptr;
};

// Registers a function under its name for the function nodes of scene files (the application's
// "$$TreeGenerator", for instance). Only functions registered here are ever called.
void registerSceneFunction(const char* name, vrSceneFunction* function);
bool isSceneFunction(const void* object);

class vrNodeFunction : public vrNode {
public:
    vrNodeFunction() : vrNode(nullptr, NT_FUNCTION) {}
    explicit vrNodeFunction(const char* name) : vrNode(name, NT_FUNCTION) {}

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    void* getAttached() const override { return collisionProxy; }

    vrSceneFunction* function = nullptr;
    vrNode* collisionProxy = nullptr;
    uint32_t words[2] = {0, 0};
    std::vector<uint32_t> values;  // read raw; the function interprets them
};

// The z-buffer setting (INI key zbuf of section RENDER): with it, nothing is split by planes or doors.
bool zbufferSetting();

// Offers a node to every node of a list in order; inserts it first in the list when none takes it.
int offerOrInsert(vrNodeParent& container, int list, vrNode* node);
