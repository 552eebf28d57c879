// Reading, bounding and drawing a mesh segment node.
#include "scene/segment.h"

#include "display/material.h"
#include "display/render_context.h"
#include "scene/formats/byte_reader.h"

int segmentDrawingEnabled = 1;

vrNodeSegment::vrNodeSegment(const char* name, std::vector<vrFace> f)
    : vrNode(name, NT_SEGMENT), faces(std::move(f)) {}

vrNodeSegment::vrNodeSegment(const char* name, std::vector<vrFace> f, const vrVertexArray& v)
    : vrNode(name, NT_SEGMENT), vertices(v), faces(std::move(f)) {}

int vrNodeSegment::load(ByteReader& in) {
    vrSceneLoadState& state = sceneLoadState();
    readSphere(sphere, in);
    if (readsDrawKind) {
        drawKind = in.i32();
        if (drawKind == 1 && !state.deviceLighting) drawKind = 2;
        material = in.i32();
        if (drawKind < 0 || drawKind > 9) return 0;
        if (material < 0 || material >= state.materialCount) return 0;
    }
    const uint32_t count = in.u32();
    if (in.failed()) return 0;
    vertices = state.current;
    // A face record takes at least 20 bytes of header and three 4-byte vertices.
    if (size_t(count) > in.remaining() / 32) return 0;
    faces.resize(count);
    for (auto& face : faces) {
        if (!readFace(face, in, vertices)) return 0;
    }
    return 1;
}

void vrNodeSegment::updateBounds() {
    if (faces.empty()) return;
    faceBoundingSphere(faces[0], vertices, sphere);
    for (size_t i = 1; i < faces.size(); ++i) {
        vrSphere s;
        faceBoundingSphere(faces[i], vertices, s);
        mergeSpheres(sphere, s);
    }
}

void vrNodeSegment::updatePlanes() {
    for (auto& face : faces) computeFacePlane(face, vertices);
}

void vrNodeSegment::refreshGeometry() {
    updateBounds();
    updatePlanes();
}

namespace {

void countFaces(const std::vector<vrFace>& faces, vrRenderContext& context) {
    // Face by face is the first of the four polygon paths (row 0 of the counters); the column is
    // the face's textured (1), lamp-lit (2) and per-vertex-shaded (4) properties.
    uint32_t* row = context.frameWords;
    for (const vrFace& face : faces) {
        const bool textured = context.materials && face.material >= 0 && face.material < context.materialCount &&
                              (context.materials[face.material].flags & kMatTextured);
        const unsigned column = (textured ? 1u : 0u) | (face.flags & kFaceLit ? 2u : 0u) |
                                (face.flags & kFaceVertexLight ? 4u : 0u);
        ++row[column];
    }
}

}  // namespace

int vrNodeSegment::render(uint32_t flags, vrRenderContext* context) {
    if (!segmentDrawingEnabled) return 0;
    if (!vrNode::render(flags, context) || !context) return 0;
    if (!context->enterNode(sphere.centre, sphere.radius)) return 0;
    // Only the software path exists: every draw kind is drawn face by face.
    context->material = nullptr;
    countFaces(faces, *context);
    context->setVertexArray(vertices.vertices, int(vertices.count),
                            context->lightingClass(sphere.centre, sphere.radius));
    if (flags & RENDER_BACK_TO_FRONT) {
        for (size_t i = faces.size(); i-- > 0;) context->drawFace(faces[i]);
    } else {
        for (auto& face : faces) context->drawFace(face);
    }
    return 1;
}
