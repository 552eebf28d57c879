// The scene-description builder: declarations become an object's vertex array and a segment of its faces.
#include "scene/scene_builder.h"

#include <vector>

#include "engine/diagnostics.h"
#include "scene/face_geometry.h"
#include "scene/node_object.h"
#include "scene/segment.h"

namespace {

constexpr int kMaxDepth = 20;

// One open object with the declarations made while it is the innermost one. Each level keeps its
// own, so an inner object's end takes only its own vertices and faces.
struct OpenObject {
    vrNode* node = nullptr;
    std::vector<vrVert> vertices;
    std::vector<vrFace> faces;
    int counter = -1;     // index of the last vertex declared
    int first = -1;       // last vertex index before the current face
    bool faceOpen = false;
};

std::vector<OpenObject>& stack() {
    static std::vector<OpenObject> s;
    return s;
}

OpenObject& open(const char* whenNone) {
    if (stack().empty()) internal_error(whenNone);
    return stack().back();
}

// The innermost object while one of its faces is open.
OpenObject& openFace() {
    if (stack().empty() || !stack().back().faceOpen) internal_error("Face not declared.");
    return stack().back();
}

vrObjectMesh* meshOf(vrNode* node) {
    if (node->nodeType() == NT_OBJECT) return static_cast<vrNodeObject*>(node);
    return static_cast<vrNodeStObject*>(node);
}

}  // namespace

void beginObject(vrNode* node) {
    if (!node || (node->nodeType() != NT_OBJECT && node->nodeType() != NT_STOBJECT))
        internal_error("Parent is not Object.");
    if (int(stack().size()) >= kMaxDepth) internal_error("Too many nested level of Node.");
    OpenObject o;
    o.node = node;
    stack().push_back(std::move(o));
}

void beginFace(int16_t material, uint16_t flags, int16_t tag) {
    OpenObject& o = open("Object not declared.");
    vrFace face;
    face.flags = flags;
    face.material = material;
    face.tag = tag;
    o.faces.push_back(std::move(face));
    o.first = o.counter;
    o.faceOpen = true;
}

void addVertex(const T_Vector& position, float u, float v) {
    OpenObject& o = openFace();
    vrVert vertex;
    vertex.position = position;
    vertex.u = u;
    vertex.v = v;
    o.vertices.push_back(std::move(vertex));
    ++o.counter;
}

void endFace() {
    OpenObject& o = openFace();
    const int n = o.counter - o.first;
    if (n < 3) internal_error("Face must contain 3 or more verts.");
    vrFace& face = o.faces.back();
    face.vertexCount = uint16_t(n);
    face.indices.resize(size_t(n));
    for (int i = 0; i < n; ++i) face.indices[size_t(i)] = uint16_t(o.first + 1 + i);
    o.first = o.counter;
    o.faceOpen = false;
}

void endObject() {
    OpenObject o = std::move(open("Object not declared."));
    stack().pop_back();
    // A face left open has no indices yet: it is not kept.
    if (o.faceOpen) o.faces.pop_back();
    vrObjectMesh* mesh = meshOf(o.node);
    if (!o.vertices.empty()) mesh->vertices = std::move(o.vertices);
    if (!o.faces.empty()) {
        const vrVertexArray array{mesh->vertices.data(), mesh->vertices.size()};
        auto* segment = new vrNodeSegment(nullptr, std::move(o.faces), array);
        segment->updatePlanes();
        o.node->insertChild(0, segment);
    }
}

void resetSceneBuilder() { stack().clear(); }
