// Small scenes for the node tests: payload builders over the scene tests' byte writer, loading and drawing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/render_context.h"
#include "display/surface.h"
#include "scene/face_geometry.h"
#include "scene/module.h"
#include "scene/names.h"
#include "tests/scene/scene_test.h"

namespace nodes {

using fixture::Bytes;

inline Bytes& sphere(Bytes& b, float x, float y, float z, float r) { return b.f32(x).f32(y).f32(z).f32(r); }
inline Bytes& vec(Bytes& b, float x, float y, float z) { return b.f32(x).f32(y).f32(z); }
inline Bytes& open(Bytes& b, const std::string& name, uint32_t type) { return fixture::block(b, name, type); }
inline Bytes& close(Bytes& b) { return b.u32(fixture::kClose); }

// An object block's payload up to its child count: no lighting word (block 6) unless given.
inline Bytes& object_head(Bytes& b, const std::string& space, const std::string& proxy,
                          const std::vector<T_Vector>& vertices, const int32_t* lighting = nullptr) {
    sphere(b, 0, 0, 0, 10).name32(space).name32(proxy);
    if (lighting) b.u32(uint32_t(*lighting));
    b.u32(uint32_t(vertices.size()));
    for (const auto& v : vertices) vec(b, v.x, v.y, v.z).f32(0).f32(0);
    return b;
}

// A segment block with one triangle over indices a, b, c.
inline Bytes& triangle_segment(Bytes& b, const std::string& name, uint32_t i0, uint32_t i1, uint32_t i2) {
    open(b, name, 8);
    fixture::segment_payload(b, 1);
    fixture::face_record(b, 0, 0, {i0, i1, i2});
    return close(b);
}

// Loads a scene body (the blocks after the begin mark, with the end mark) into a module.
class LoadedScene {
public:
    explicit LoadedScene(const Bytes& body, bool expectGood = true) {
        Bytes file = fixture::scene_file({"m"}, body);
        bytes_ = file.data;
        module = std::make_unique<vrModule>("test");
        scene_set_owner(module.get());
        sceneLoadState().current = vrVertexArray();
        ByteReader in(bytes_.data(), bytes_.size());
        good = module->loadB3d(in) == 1;
        scene_set_owner(nullptr);
        unresolved = scene_resolve();
        if (expectGood) {
            EXPECT_TRUE(good);
            EXPECT_EQ(unresolved, nullptr);
        }
    }
    vrNode* find(const char* name) { return module->findObject(name); }
    template <typename T>
    T* get(const char* name) {
        vrNode* n = find(name);
        EXPECT_NE(n, nullptr) << name;
        return static_cast<T*>(n);
    }

    std::unique_ptr<vrModule> module;
    bool good = false;
    const char* unresolved = nullptr;

private:
    std::vector<uint8_t> bytes_;
};

inline Bytes body(const Bytes& blocks) {
    Bytes b;
    b.raw(blocks);
    b.u32(fixture::kEnd);
    return b;
}

// A software render context over a small memory surface, looking from the origin along +y.
struct View {
    ibSurface surface{64, 48, 1, 0};
    vrRenderContext context{&surface};
    View() { context.setCamera(T_Matrix(), T_Matrix()); }
    void lookFrom(const T_Vector& eye) {
        T_Matrix view;
        T_Matrix::translation(view, -eye);
        context.setCamera(view, T_Matrix());
    }
};

// A leaf that records its name each time it is drawn or gathered.
class Probe : public vrNode {
public:
    Probe(const char* name, std::string* log) : vrNode(name, NT_SETPOINT), log_(log) {}
    int render(uint32_t flags, vrRenderContext* context) override {
        if (!vrNode::render(flags, context)) return 0;
        *log_ += name();
        return 1;
    }
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base, vrRenderContext* context) override {
        if (!vrNode::gatherPass(flags, placement, base, context)) return 0;
        *log_ += name();
        *log_ += "g";
        return 1;
    }

private:
    std::string* log_;
};

// A leaf that looks at the drawing state each time it is drawn: the render context and the flags.
class Peek : public vrNode {
public:
    using Look = std::function<void(vrRenderContext& context, uint32_t flags)>;
    explicit Peek(Look look) : vrNode("peek", NT_SETPOINT), look_(std::move(look)) {}
    int render(uint32_t flags, vrRenderContext* context) override {
        look_(*context, flags);
        return 1;
    }

private:
    Look look_;
};

}  // namespace nodes
