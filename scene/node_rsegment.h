// The base-point segment node (vrNodeRSegment): outline faces placed at one base point.
#pragma once

#include <vector>

#include "display/face.h"
#include "scene/node.h"

class vrNodeRSegment : public vrNode {
public:
    bool gathersItself() const override { return false; }
    bool answersItself() const override { return false; }
    vrNodeRSegment() : vrNode(nullptr, NT_RSEGMENT) {}
    explicit vrNodeRSegment(const char* name) : vrNode(name, NT_RSEGMENT) {}

    int getPosition(T_Vector& out) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    void updateBounds() override;

    // Replaces the faces (the moving-texture effect does so while running).
    void setFaces(std::vector<vrRFace> replacement) { faces = std::move(replacement); }

    std::vector<vrRFace> faces;
    T_Vector position;
};

void rfaceBoundingSphere(const vrRFace& face, const T_Vector& base, vrSphere& out);
