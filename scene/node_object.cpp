// Object nodes: reading their vertices and children, device vertices, and their render, gather and query.
#include "scene/node_object.h"

#include <cmath>

#include "display/face_device.h"
#include "display/render_context.h"
#include "scene/collision_record.h"
#include "scene/face_geometry.h"
#include "scene/formats/byte_reader.h"
#include "scene/names.h"
#include "scene/node_call.h"
#include "scene/test_surface.h"

// Loads, draws, gathers and queries object nodes, which own a vertex array for the segments below
// them. Loading makes that array current in the scene load state while the children are read;
// drawing publishes the mesh in currentObject, one record per thread, draws list 0 and then clears
// the record. Static objects work in their parent's frame, while placed ones first enter the frame
// of their space node. The placed and proxy helpers take the node as a parameter and are not tied
// to the object classes.
thread_local vrCurrentObject currentObject;

const T_Vector& fixedLightDirection() {
    // Computed on the first call and kept. The two rotations do not commute, so their order is
    // part of the result.
    static const T_Vector direction = [] {
        T_Matrix rx, rz;
        T_Matrix::rotation_x(rx, 3.14159265f / 4);
        T_Matrix::rotation_z(rz, 3.14159265f / 6);
        T_Vector v(0, 1, 0);
        v.rotate(rx);
        v.rotate(rz);
        return v;
    }();
    return direction;
}

int vrObjectMesh::readVertices(ByteReader& in, bool readsLighting) {
    if (readsLighting) {
        const int32_t word = in.i32();
        // The low byte is the mode and the rest the number of extra coordinate sets: 0x0203 means
        // mode 3 with 2 sets. A negative word gives a negative count, which the range check
        // refuses.
        lightingMode = word & 0xFF;
        extraSets = word >> 8;
        if (extraSets < 0 || extraSets > 7) return 0;
    }
    const uint32_t count = in.u32();
    if (in.failed()) return 0;
    // Bytes one vertex takes in the file: mode 3 with 2 extra sets needs 20 + 16 + 4 = 40.
    // Checking the count against the bytes left, before any resize, keeps a damaged count from
    // causing a huge allocation.
    const size_t perVertex = 20 + 8 * size_t(extraSets) +
                             (lightingMode == 1 || lightingMode == 2 ? 12 : lightingMode == 3 ? 4 : 0);
    // Vertex indices of faces are 16-bit: a larger array could not be addressed.
    if (count > 0x10000 || size_t(count) * perVertex > in.remaining()) return 0;
    vertices.resize(count);
    // In other modes vertexData stays empty, so code must check the mode before indexing it.
    if (lightingMode >= 1 && lightingMode <= 3) vertexData.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        vrVert& v = vertices[i];
        readVertexSphere(v, in);
        v.extra.resize(2 * size_t(extraSets));
        for (float& f : v.extra) f = read_number(in);
        if (lightingMode == 1 || lightingMode == 2) read_vector(in, vertexData[i]);
        else if (lightingMode == 3) vertexData[i].x = read_number(in);
    }
    return in.failed() ? 0 : 1;
}

void vrObjectMesh::buildDeviceVertices(bool direct3d, bool deviceLighting) {
    if (lightingMode == 2 && !deviceLighting) {
        // Normals become the grey of the fixed light; from then on the object is of mode 3.
        for (T_Vector& d : vertexData) d = T_Vector((1.0f + dot(d, fixedLightDirection())) * 0.5f, 0, 0);
        // Without this change a second call would take the greys for normals and convert them
        // again.
        lightingMode = 3;
    }
    currentObject.lightingMode = lightingMode;
    currentObject.vertexCount = int32_t(vertices.size());
    // Cleared before the early return, so that an object without device vertices does not leave
    // another object's in the record.
    currentObject.device = nullptr;
    if (!direct3d || lightingMode < 1 || lightingMode > 3 || vertices.empty()) return;
    const size_t n = vertices.size();
    const bool lit = lightingMode == 2;
    // The first vertex sets the number of extra sets for the whole array. Pairs are stored vertex
    // by vertex, and the loop below pads missing values with zeros, so set k of vertex i starts at
    // 2 * (i * extraSetCount + k).
    device.extraSetCount = vertices[0].extraCount();
    device.extra.clear();
    if (lit) device.normalVertices.resize(n);
    else device.litVertices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const vrVert& p = vertices[i];
        for (uint32_t k = 0; k < device.extraSetCount; ++k) {
            device.extra.push_back(2 * k < p.extra.size() ? p.extra[2 * k] : 0.0f);
            device.extra.push_back(2 * k + 1 < p.extra.size() ? p.extra[2 * k + 1] : 0.0f);
        }
        const T_Vector& d = vertexData[i];
        if (lit) {
            device.normalVertices[i] = {p.position.x, p.position.y, p.position.z, d.x, d.y, d.z, p.u, p.v};
            continue;
        }
        uint32_t colour;
        // Each channel stays within its byte, whatever the file holds.
        if (lightingMode == 1) {
            // Alpha is full and red lies highest: the colour (1, 0, 0) becomes 0xFFFF0000.
            colour = 0xFF000000u | colour_channel(d.x * 255.0) << 16 | colour_channel(d.y * 255.0) << 8 |
                     colour_channel(d.z * 255.0);
        } else {
            const uint32_t g = colour_channel(d.x * 255.0);
            colour = 0xFF000000u | g << 16 | g << 8 | g;
        }
        device.litVertices[i] = {p.position.x, p.position.y, p.position.z, 0, colour, 0xFF000000u, p.u, p.v};
    }
    device.vertexCount = uint32_t(n);
    currentObject.device = &device;
}

// Lends the mesh to the segments by pointer, so the object must outlive the published record. If
// neither device array has been built, the device pointer is null.
void vrObjectMesh::publish(vrNode* node) const {
    currentObject.node = node;
    currentObject.lightingMode = lightingMode;
    currentObject.vertexCount = int32_t(vertices.size());
    currentObject.device = (device.litVertices.empty() && device.normalVertices.empty()) ? nullptr : &device;
}

namespace {

// The object's vertex array is the current one while its children are read; nested objects
// restore the enclosing one afterwards.
int loadMeshChildren(vrNodeParent& node, vrObjectMesh& mesh, ByteReader& in) {
    vrSceneLoadState& state = sceneLoadState();
    const vrVertexArray previous = state.current;
    // The state holds a raw pointer into the vector, so the vertices must be complete before this
    // and must not be resized while the children load.
    state.current = vrVertexArray{mesh.vertices.data(), mesh.vertices.size()};
    const int result = node.loadChildren(in, 1);
    state.current = previous;
    return result;
}

}  // namespace

uint32_t queryWithProxy(vrNodeParent& node, vrNode* proxy, uint32_t surface, uint32_t flags, vrCollision& record) {
    if (!(flags & QUERY_INSIDE) && proxy && (flags & QUERY_COLLIDE)) {
        // QUERY_INSIDE is added so that objects below the proxy ask their own lists and not their
        // proxies. The proxy's answer is final: after a miss the real list is not asked.
        const uint32_t r = proxy->query(flags | QUERY_INSIDE, record);
        // Bit 1 marks a hit; on a miss the record keeps the surface it had.
        if (r & 1) record.surface = surface;
        return r;
    }
    return node.queryList(0, flags, record);
}

int placedPosition(const vrNode& node, vrNodeSpace* space, T_Vector& out) {
    out = node.sphere.centre;
    T_Matrix w;
    const int r = placingMatrix(space, w);
    out.transform(w);
    return r;
}

void gatherPlaced(vrNodeParent& node, vrNodeSpace* space, uint32_t flags, const T_Matrix& base,
                  vrRenderContext* context) {
    T_Matrix w;
    const int r = placingMatrix(space, w);
    if (context) context->pushMatrix(w, r);
    // The children's placement is built from the space matrix and base, and base itself is handed
    // on unchanged.
    node.gatherList(0, flags, w * base, base, context);
    if (context) context->popMatrix();
}

uint32_t queryPlaced(vrNodeParent& node, vrNodeSpace* space, vrPlacedInverse& inverse, vrNode* proxy, uint32_t surface,
                     uint32_t flags, vrCollision& record) {
    const T_Matrix saved = record.matrix;
    T_Matrix w;
    const int r = placingMatrix(space, w);
    if (placingSpace(space)) enterPlacedFrame(record, inverse, w, r);
    const uint32_t answer = queryWithProxy(node, proxy, surface, flags, record);
    // Entering the placed frame may change the record's matrix. An answer without the hit bit puts
    // the old one back for the siblings asked next; a hit leaves the matrix as the query left it.
    if (!(answer & 1)) record.matrix = saved;
    return answer;
}

int vrNodeStObject::load(ByteReader& in) {
    readSphere(sphere, in);
    char proxyName[32];
    in.name32(proxyName);
    if (in.failed()) return 0;
    scene_refer(proxyName, reinterpret_cast<void**>(&collisionProxy));
    if (!readVertices(in, readsLighting)) return 0;
    return loadMeshChildren(*this, *this, in);
}

int vrNodeStObject::render(uint32_t flags_, vrRenderContext* context) {
    currentObject.node = this;
    if (!vrNode::render(flags_, context) || !context) return 0;
    if (!context->enterNode(sphere.centre, sphere.radius)) return 0;
    // A route's room holds hundreds of chunks, most of them out of view: the parts of the record
    // that only a drawn chunk reads (its mesh and its list) are fetched together once it is in view.
    __builtin_prefetch(&vertices);
    __builtin_prefetch(&device);
    prefetchLists();
    publish(this);
    renderList(0, flags_, context);
    // Cleared so that nothing drawn afterwards takes this mesh for its own.
    currentObject = vrCurrentObject();
    return 1;
}

int vrNodeStObject::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                               vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherList(0, flags_, placement, base, context);
    return 1;
}

uint32_t vrNodeStObject::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    return queryWithProxy(*this, collisionProxy, surface, flags_, record);
}

int vrNodeObject::getPosition(T_Vector& out) { return placedPosition(*this, space, out); }

int vrNodeObject::load(ByteReader& in) {
    readSphere(sphere, in);
    char spaceName[32], proxyName[32];
    in.name32(spaceName);
    in.name32(proxyName);
    if (in.failed()) return 0;
    scene_refer(spaceName, reinterpret_cast<void**>(&space));
    scene_refer(proxyName, reinterpret_cast<void**>(&collisionProxy));
    if (!readVertices(in, readsLighting)) return 0;
    return loadMeshChildren(*this, *this, in);
}

int vrNodeObject::render(uint32_t flags_, vrRenderContext* context) {
    currentObject.node = this;
    if (!vrNode::render(flags_, context) || !context) return 0;
    T_Matrix w;
    context->pushMatrix(w, placingMatrix(space, w));
    // The sphere is in the object's own frame, so it is tested after the push. An object out of
    // view still reaches popMatrix and returns 1, where the static object returns 0.
    if (context->enterNode(sphere.centre, sphere.radius)) {
        publish(this);
        renderList(0, flags_, context);
        currentObject = vrCurrentObject();
    }
    context->popMatrix();
    return 1;
}

int vrNodeObject::gatherPass(uint32_t flags_, const T_Matrix& placement, const T_Matrix& base,
                             vrRenderContext* context) {
    if (!vrNode::gatherPass(flags_, placement, base, context)) return 0;
    gatherPlaced(*this, space, flags_, base, context);
    return 1;
}

uint32_t vrNodeObject::query(uint32_t flags_, vrCollision& record) {
    if (hidden()) return 0;
    // placed_ belongs to the node and lasts between queries; queryPlaced hands it on when there is
    // a space to enter.
    return queryPlaced(*this, space, placed_, collisionProxy, surface, flags_, record);
}
