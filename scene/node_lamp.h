// Lamp and environment nodes: lights for their subtree or the whole scene, fog and ambient light.
#pragma once

#include "display/render_context.h"
#include "scene/node.h"

class vrNodeLamp : public vrNodeParent {
public:
    bool answersItself() const override { return false; }
    vrNodeLamp() : vrNodeParent(nullptr, NT_LAMP, 1) {}
    explicit vrNodeLamp(const char* name) : vrNodeParent(name, NT_LAMP, 1) {}

    int placeNode(vrNode* node) override;
    int load(ByteReader& in) override;
    // The older text form of block type 5 (names beginning "lamp").
    int loadText(ByteReader& in);
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    vrLamp light;
    // Where the file puts the lamp: a race that places its lamps afresh at each start (the head
    // lamps raised with the device) starts from here, not from where the last start left it.
    T_Vector loadedPosition;
    int32_t enabled = 1;
    int32_t global = 0;
    bool textForm = false;  // set by the factory for block type 5
};

class vrNodeEnv : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    bool answersItself() const override { return false; }
    vrNodeEnv() : vrNodeParent(nullptr, NT_ENV, 1) {}
    explicit vrNodeEnv(const char* name) : vrNodeParent(name, NT_ENV, 1) {}

    int placeNode(vrNode* node) override;
    int load(ByteReader& in) override;
    int loadText(ByteReader& in);
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    double fogStart = 100.0;
    double fogEnd = 1000.0;
    double ambient = 0.3;
    int32_t fogColour = 8;  // negative: no fog
    bool textForm = false;
};

// The lamp kind a text-form lamp names: "direction"/"direct" 1, "position" 2, "spot" 3, else 0.
uint32_t lampKindOf(const char* word);
