// Test, event and case nodes: choosing by where the viewer or a query is, triggers, and switched lists.
#pragma once

#include <vector>

#include "scene/node.h"
#include "scene/test_surface.h"

class vrNodeTest : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    explicit vrNodeTest(uint32_t shape, const char* name = nullptr) : vrNodeParent(name, NT_TEST, 2) {
        surface.shape = shape;
    }

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    vrTestSurface surface;
};

// What an event reports: two words and a list of raw 32-bit values.
struct vrEventRecord {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t count = 0;
    std::vector<uint32_t> values;
    // The first value read as a float (a way event's speed), or the fallback when there is none.
    float firstFloat(float fallback) const;
};

// Render flag: event nodes do not hand over their event records.
constexpr uint32_t RENDER_NO_EVENTS = 0x2;

class vrNodeEvent : public vrNode {
public:
    explicit vrNodeEvent(uint32_t kind, const char* name = nullptr) : vrNode(name, NT_EVENT) { surface.shape = kind; }

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;

    uint32_t kind() const { return surface.shape; }

    vrEventRecord parameters;
    vrTestSurface surface;

private:
    int readParameters(ByteReader& in);
};

class vrNodeCase : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    vrNodeCase() : vrNodeParent(nullptr, NT_CASE, 0) {}
    explicit vrNodeCase(const char* name) : vrNodeParent(name, NT_CASE, 0) {}

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    // The list shown: the referenced case's selector when the reference names a case node.
    int32_t current() const {
        if (referenced && referenced->nodeType() == NT_CASE) return int32_t(static_cast<vrNodeCase*>(referenced)->selector);
        return int32_t(selector);
    }

    uint32_t selector = 0;
    vrNode* referenced = nullptr;  // not owned
};
