// The object nodes (vrNodeStObject, vrNodeObject): vertex arrays for their segments, lighting modes, collision proxies.
#pragma once

#include <vector>

#include "display/face.h"
#include "scene/node.h"

struct ibPalette;
struct ibMaterial;

// What the segments being drawn or prepared take from their enclosing object.
struct vrCurrentObject {
    vrNode* node = nullptr;
    int32_t lightingMode = 0;
    int32_t vertexCount = 0;
    const vrStridedVertices* device = nullptr;  // null: the object has no device vertices
};
extern thread_local vrCurrentObject currentObject;

// The fixed light direction (0, 1, 0) turned by rotation_x(pi/4) then rotation_z(pi/6).
const T_Vector& fixedLightDirection();

// The shared part of both object classes: vertices, per-vertex data, device vertices, lighting.
class vrObjectMesh {
public:
    // Reads the vertex part of the payload: lighting word (when asked), count and vertices.
    int readVertices(ByteReader& in, bool readsLighting);
    // Builds the pre-lit or device-lit vertices for a hardware device.
    void buildDeviceVertices(bool direct3d, bool deviceLighting);
    void publish(vrNode* node) const;

    std::vector<vrVert> vertices;
    std::vector<T_Vector> vertexData;   // colour (mode 1), normal (mode 2) or intensity in x (mode 3)
    vrStridedVertices device;
    int32_t lightingMode = 0;
    int32_t extraSets = 0;
};

class vrNodeStObject : public vrNodeParent, public vrObjectMesh {
public:
    bool gathersItself() const override { return false; }
    // Without a stand-in for collisions it only asks its list.
    bool answersItself() const override { return collisionProxy != nullptr; }
    vrNodeStObject() : vrNodeParent(nullptr, NT_STOBJECT, 1) {}
    explicit vrNodeStObject(const char* name) : vrNodeParent(name, NT_STOBJECT, 1) {}

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;
    void* getAttached() const override { return collisionProxy; }

    vrNode* collisionProxy = nullptr;  // not owned
    uint32_t surface = 0;
    bool readsLighting = false;        // blocks 36 and 37 carry the lighting word
};

class vrNodeObject : public vrNodeParent, public vrObjectMesh {
public:
    bool gathersItself() const override { return false; }
    vrNodeObject() : vrNodeParent(nullptr, NT_OBJECT, 1) {}
    explicit vrNodeObject(const char* name) : vrNodeParent(name, NT_OBJECT, 1) {}

    int getPosition(T_Vector& out) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;
    void* getAttached() const override { return collisionProxy; }

    vrNode* collisionProxy = nullptr;  // not owned
    vrNodeSpace* space = nullptr;      // not owned; without one the object lies in its parent's frame
    uint32_t surface = 0;
    bool readsLighting = false;

private:
    vrPlacedInverse placed_;
};

// Queries a container's list 0, or its collision proxy for a collision query (objects and groups).
uint32_t queryWithProxy(vrNodeParent& node, vrNode* proxy, uint32_t surface, uint32_t flags, vrCollision& record);

// Containers placed by an optional space node (objects and groups): their centre in the current frame,
// the gathering of list 0 and the query, both in the space node's frame.
int placedPosition(const vrNode& node, vrNodeSpace* space, T_Vector& out);
void gatherPlaced(vrNodeParent& node, vrNodeSpace* space, uint32_t flags, const T_Matrix& base,
                  vrRenderContext* context);
uint32_t queryPlaced(vrNodeParent& node, vrNodeSpace* space, vrPlacedInverse& inverse, vrNode* proxy, uint32_t surface,
                     uint32_t flags, vrCollision& record);
