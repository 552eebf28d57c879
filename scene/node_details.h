// The detail levels node (vrNodeDetails): one child list per level, chosen by a measure of a reference sphere.
#pragma once

#include <vector>

#include "scene/node.h"

class vrNodeDetails : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    bool answersItself() const override { return false; }
    vrNodeDetails() : vrNodeParent(nullptr, NT_DETAILS, 0) {}
    explicit vrNodeDetails(const char* name) : vrNodeParent(name, NT_DETAILS, 0) {}

    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    // The first level whose threshold lies above v (depth and plane measures); -1 for none.
    int levelBelow(float v) const;
    // The last level whose threshold lies below v (size measure); -1 for none.
    int levelAbove(float v) const;
    // Measures the reference sphere in the context; the level, or -1 when nothing is drawn.
    int chooseLevel(const vrRenderContext& context, float& v) const;

    uint32_t measure = 0;  // 0 depth, 1 size on the screen, 2 distance from a plane
    uint32_t options = 0;  // bit 0: cross-fade
    vrSphere reference;
    std::vector<float> thresholds;
};
