// Sound and sort nodes: a positioned sound source kept playing from the gather pass, and a distance-sorted group.
#pragma once

#include <vector>

#include "scene/node.h"

// Gather flag: sound nodes are left out.
constexpr uint32_t GATHER_NO_SOUNDS = 0x4;

class vrNodeSound : public vrNode {
public:
    vrNodeSound() : vrNode(nullptr, NT_SOUND) {}
    explicit vrNodeSound(const char* name) : vrNode(name, NT_SOUND) {}

    int load(ByteReader& in) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    // The two levels for a listener frame M (node frame to listener frame); false when not heard.
    bool levels(const T_Matrix& placement, float& left, float& right) const;

    uint32_t mode = 0;      // 0 ambient, 1 directional, 2 point, 3 spot
    int32_t rateBase = 0;   // scaled by the mean level: the sound's priority
    uint32_t spare = 0;
    float volume = 0.0f;
    float innerAngle = 0.0f, outerAngle = 0.0f;
    float nearDistance = 0.0f, farDistance = 0.0f;
    void* sound = nullptr;  // the module's sound record, by name
    T_Vector position;
    T_Vector direction;
};

class vrNodeSort : public vrNodeParent {
public:
    bool gathersItself() const override { return false; }
    bool answersItself() const override { return false; }
    vrNodeSort() : vrNodeParent(nullptr, NT_SORT, 1) {}
    explicit vrNodeSort(const char* name) : vrNodeParent(name, NT_SORT, 1) {}

    int placeNode(vrNode* node) override { return insertChild(0, node); }
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    // Reorders list 0 nearest first from the eye, in place (bubble passes, stable within 1e-5).
    void sortByDistance(const T_Vector& eye, const T_Matrix& toWorld);
    // Counts each call node (radius given as negative) nearer than every child whose bounds hold it.
    static void drawAfterWhatHolds(const std::vector<float>& radii, const std::vector<T_Vector>& places,
                                   std::vector<float>& distances);

private:
    // The children in the order the last sort left them: the sort's own array, and a hint of the
    // nodes the next walk of the list will meet, fetched into the cache ahead of it (a node may
    // since have gone).
    std::vector<vrNode*> order_;
};
