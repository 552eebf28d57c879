// Reading, bounding and drawing a mesh segment node.
#include "scene/segment.h"

#include <cmath>
#include <utility>

#include "display/face_device.h"
#include "display/material.h"
#include "display/render_context.h"
#include "engine/diagnostics.h"
#include "engine/render_stats.h"
#include "scene/formats/byte_reader.h"
#include "scene/node_object.h"

void vrNodeSegment::rotateTexture(float du, float dv, float cu, float cv, float angle) {
    if (!vertices.vertices) return;
    const float c = std::cos(angle), s = std::sin(angle);
    // Faces share vertices: each is turned once.
    std::vector<bool> done(vertices.count, false);
    for (const vrFace& face : faces) {
        if (face.flags & kFaceOwnUV) continue;
        for (uint16_t index : face.indices) {
            if (index >= vertices.count || done[index]) continue;
            done[index] = true;
            vrVert& vert = vertices.vertices[index];
            const float u = vert.u - cu, v = vert.v - cv;
            vert.u = cu + u * c - v * s + du;
            vert.v = cv + u * s + v * c + dv;
        }
    }
    device.slot.dirty = true;
}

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
        // An unknown draw kind is drawn face by face; a material outside the table builds no batch.
        if (drawKind < 0 || drawKind > 9) drawKind = 0;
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

// The device vertices of a face of the kind's type: device-lit (kinds 1, 4, 7) or pre-lit.
const void* faceVertex(const vrFace& face, bool deviceLit, size_t i) {
    if (deviceLit) return i < face.device->normalVertices.size() ? &face.device->normalVertices[i] : nullptr;
    return i < face.device->litVertices.size() ? &face.device->litVertices[i] : nullptr;
}

}  // namespace

void vrNodeSegment::buildDeviceMesh(const ibMaterial* materials, int materialCount, const ibPalette* palette,
                                    bool deviceLighting) {
    const vrStridedVertices* cache =
        (currentObject.lightingMode == 2 || currentObject.lightingMode == 3) ? currentObject.device : nullptr;
    for (vrFace& face : faces)
        build_face_device_vertices(face, vertices.vertices, vertices.count, materials, materialCount, palette,
                                   deviceLighting, cache);
    device = vrStridedVertices();
    batchBuilt = false;
    if (drawKind < 1 || drawKind > 9 || faces.empty() || material < 0 || material >= materialCount) return;
    const bool indexed = drawKind == 3 || drawKind == 6 || drawKind == 9;
    const bool list = drawKind <= 3;
    // Which corners of which faces the batch takes: the first three of every face for a list;
    // the first two of face 0, then the third of every face, for a strip or fan.
    std::vector<std::pair<size_t, size_t>> corners;
    for (size_t f = 0; f < faces.size(); ++f) {
        if (list || f == 0) {
            corners.emplace_back(f, 0);
            corners.emplace_back(f, 1);
        }
        corners.emplace_back(f, 2);
    }
    if (indexed) {
        const size_t objectVertices = size_t(std::max(currentObject.vertexCount, 0));
        for (auto [f, k] : corners) {
            const vrFace& face = faces[f];
            if (k >= face.indices.size() || face.indices[k] >= objectVertices) return;
            device.indices.push_back(face.indices[k]);
        }
        device.vertexCount = uint32_t(device.indices.size());
    } else {
        const bool deviceLit = drawKind == 1 || drawKind == 4 || drawKind == 7;
        const uint32_t sets = std::as_const(faces[0].device)->extraSetCount;  // reading makes no record
        for (auto [f, k] : corners) {
            const vrFace& face = faces[f];
            const void* v = faceVertex(face, deviceLit, k);
            if (!v || face.device->extraSetCount != sets) {
                device = vrStridedVertices();
                return;
            }
            if (deviceLit) device.normalVertices.push_back(*static_cast<const DeviceVertex*>(v));
            else device.litVertices.push_back(*static_cast<const DeviceLVertex*>(v));
            for (uint32_t e = 0; e < sets * 2; ++e) device.extra.push_back(face.device->extra[k * sets * 2 + e]);
        }
        device.extraSetCount = sets;
        device.vertexCount = uint32_t(corners.size());
        // The faces' own copies are not needed once the batch holds them.
        for (vrFace& face : faces) {
            if (!face.device) continue;
            if (deviceLit) face.device->normalVertices.clear();
            else face.device->litVertices.clear();
            face.device->slot.release();
        }
    }
    device.vertexFormat = strided_vertex_format(materials, materialCount, material);
    batchBuilt = true;
}

namespace {

// Face by face is the first of the four polygon paths (row 0 of the counters); the column is the
// face's textured (1), lamp-lit (2) and per-vertex-shaded (4) properties.
inline unsigned faceColumn(const vrFace& face, const vrRenderContext& context) {
    const bool textured = context.materials && face.material >= 0 && face.material < context.materialCount &&
                          (context.materials[face.material].flags & kMatTextured);
    return (textured ? 1u : 0u) | (face.flags & kFaceLit ? 2u : 0u) | (face.flags & kFaceVertexLight ? 4u : 0u);
}

}  // namespace

const vrNodeSegment::FaceSummary& vrNodeSegment::summary(const vrRenderContext& context) {
    FaceSummary& s = summary_;
    if (s.materials != context.materials || s.materialCount != context.materialCount || s.faces != faces.data() ||
        s.faceCount != faces.size()) {
        s = FaceSummary{context.materials, context.materialCount, faces.data(), faces.size()};
        for (const vrFace& face : faces) {
            ++s.columns[faceColumn(face, context)];
            if (context.materials && face.material >= 0 && face.material < context.materialCount &&
                (context.materials[face.material].flags & (kMatMove | kMatRotate)))
                s.animated = true;
        }
    }
    return s;
}

void vrNodeSegment::countFaces(vrRenderContext& context) {
    const FaceSummary& s = summary(context);
    for (int i = 0; i < 8; ++i) context.frameWords[i] += s.columns[i];
}

bool vrNodeSegment::countFogged(vrRenderContext& context) {
    if (summary(context).animated) return false;
    countFaces(context);
    return true;
}

int vrNodeSegment::drawBatch(vrRenderContext& context) {
    HardwareRenderer* renderer = hardware_renderer();
    if (!renderer || !context.materials || material >= context.materialCount) return 0;
    DeviceBatch batch;
    batch.material = &context.materials[material];
    batch.normal = faces[0].plane.normal();
    batch.primitive = drawKind <= 3 ? DeviceBatch::list : drawKind <= 6 ? DeviceBatch::strip : DeviceBatch::fan;
    batch.strided = drawKind <= 3;
    const bool indexed = drawKind == 3 || drawKind == 6 || drawKind == 9;
    if (indexed) {
        const int mode = currentObject.lightingMode;
        if (mode < 1 || mode > 3) return 0;
        if (!currentObject.device) {
            if (drawKind == 3) internal_error("__hvobj==NULL");
            return 0;
        }
        // The batch's indices were checked against this object's vertices when it was built.
        if (size_t(currentObject.vertexCount) != currentObject.device->vertexCount) return 0;
        batch.vertices = const_cast<vrStridedVertices*>(currentObject.device);
        batch.deviceLit = !currentObject.device->normalVertices.empty();
        batch.indices = device.indices.data();
        batch.indexCount = int(device.indices.size());
        batch.indexOwner = &device;
    } else {
        batch.vertices = &device;
        batch.deviceLit = !device.normalVertices.empty();
        if (device.normalVertices.empty() && device.litVertices.empty()) return 0;
    }
    // Rows "set", "str" and "fan" of the face counters; the columns: textured, lit by the device,
    // indexed into the object's vertices.
    const unsigned row = drawKind <= 3 ? 1 : drawKind <= 6 ? 2 : 3;
    const unsigned column = ((batch.material->flags & kMatTextured) ? 1u : 0u) | (batch.deviceLit ? 2u : 0u) |
                            (indexed ? 4u : 0u);
    context.frameWords[row * 8 + column] += uint32_t(faces.size());
    return renderer->drawBatch(context, batch);
}

int vrNodeSegment::render(uint32_t flags, vrRenderContext* context) {
    if (!segmentDrawingEnabled) return 0;
    if (!vrNode::render(flags, context) || !context) return 0;
    // The face summary lies apart from the node's first lines, which the walk has read: on its way
    // while the sphere is tested.
    __builtin_prefetch(&summary_);
    if (!context->enterNode(sphere.centre, sphere.radius)) return 0;
    context->material = nullptr;
    // Wholly beyond the fog's end no face fills a pixel (a far route's land is most of its
    // segments): they are counted, not set up one by one.
    if (context->beyondFogEnd(sphere.centre, sphere.radius) && countFogged(*context)) return 1;
    // The frame statistics' geometry time: transforms, lighting and clipping, filling included.
    double stamp;
    stat_timer_start(stamp);
    const int32_t drawPath = context->drawPath;
    // Under clip planes a device draws the polygons the context clips.
    if (drawPath != 0 && context->hasClipPlanes()) context->drawPath = 2;
    if (context->drawPath == 1 && batchBuilt) {
        const int drawn = drawBatch(*context);
        context->drawPath = drawPath;
        stat_timer_stop(stamp, render_stats.geometry);
        return drawn;
    }
    context->setVertexArray(vertices.vertices, int(vertices.count),
                            context->lightingClass(sphere.centre, sphere.radius));
    // The faces are counted from the segment's summary, not one by one as they are drawn: each
    // face's record is read once, where it is drawn.
    countFaces(*context);
    {
        // The faces' fills go to the rasterizer together, inside the geometry time.
        vrFillBatch fills(*context);
        if (flags & RENDER_BACK_TO_FRONT) {
            for (size_t i = faces.size(); i-- > 0;) context->drawFace(faces[i]);
        } else {
            for (auto& face : faces) context->drawFace(face);
        }
    }
    context->drawPath = drawPath;
    stat_timer_stop(stamp, render_stats.geometry);
    return 1;
}
