// The mesh segment node (vrNodeSegment): polygons over the enclosing object's vertex array.
#pragma once

#include <vector>

#include "display/face.h"
#include "scene/face_geometry.h"
#include "scene/node.h"

struct ibPalette;
struct ibMaterial;

// Switched by a function key of the application (F11, engine/application.h); segments draw
// nothing while it is 0.
extern int segmentDrawingEnabled;

class vrNodeSegment : public vrNode {
public:
    bool gathersItself() const override { return false; }
    bool answersItself() const override { return false; }
    vrNodeSegment() : vrNode(nullptr, NT_SEGMENT) {}
    explicit vrNodeSegment(const char* name) : vrNode(name, NT_SEGMENT) {}
    vrNodeSegment(const char* name, std::vector<vrFace> faces);
    vrNodeSegment(const char* name, std::vector<vrFace> faces, const vrVertexArray& vertices);

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    void updateBounds() override;

    void updatePlanes();
    void refreshGeometry();
    // Prepares the faces' device vertices and the batch of the draw kind (after loading, with a
    // device in use). A batch whose material or object indices do not fit is not built: the
    // segment is then drawn face by face.
    void buildDeviceMesh(const ibMaterial* materials, int materialCount, const ibPalette* palette,
                         bool deviceLighting);
    int faceCount() const { return int(faces.size()); }
    // Turns the texture coordinates of the segment's vertices by the angle (radians) about
    // (cu, cv), then moves them by (du, dv); a vertex that several faces share is turned once, and
    // faces with coordinates of their own are left as they are.
    void rotateTexture(float du, float dv, float cu, float cv, float angle);

    vrVertexArray vertices;       // the enclosing object's; not owned
    std::vector<vrFace> faces;
    vrStridedVertices device;     // hardware batch
    int32_t drawKind = 0;         // 0 draws face by face
    int32_t material = 0;
    bool readsDrawKind = false;   // block 35: the payload carries the draw kind and material
    bool batchBuilt = false;      // the batch of the draw kind exists

 private:
    int drawBatch(vrRenderContext& context);
    // Counts the faces as drawing them would (face by face) without drawing them, for a segment
    // wholly beyond the fog's end; false when one of its faces must be drawn for what it changes
    // (a moving or turning texture advances as its faces are drawn).
    bool countFogged(vrRenderContext& context);
    // Adds the faces' columns to the face-by-face row of the counters, as drawing them one by one
    // counts them.
    void countFaces(vrRenderContext& context);

    // The face counters' columns of the faces, and whether some face's material moves or turns
    // its texture, under one material table; worked out again for another table or other faces.
    struct FaceSummary {
        const ibMaterial* materials = nullptr;
        int32_t materialCount = -1;
        const vrFace* faces = nullptr;
        size_t faceCount = 0;
        bool animated = false;
        uint32_t columns[8] = {};
    };
    FaceSummary summary_;
    const FaceSummary& summary(const vrRenderContext& context);
};
