// Tyre tracks (traceSystem): each wheel's report lays a thin textured quad on the surface under it
// that grows while the wheel rolls straight on the same surface; every room keeps its last 50
// marks. The "Tyre marks" option switches the system off and on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"

class vrNode;
class vrNodeSegment;
class vrApplication;

class traceSystem {
public:
    // Finds the material in the scene's modules (the internal error "Material for trace not found"
    // when none holds it).
    void init(int32_t slots, const char* material, vrApplication* scene);
    // One wheel's report for this frame: the contact point, the node it hit and the track width.
    void addWheelMarks(const T_Vector& point, vrNode* hit, int32_t slot, double width);
    void resetAll();
    void resetSlot(int32_t slot);
    // Options off: no marks, every slot starts again.
    void set_off(bool off);
    // A mark the room ring deleted: a slot still growing it starts a new one.
    void forget(vrNode* mark);

    // The node a mark on the hit node belongs to (plane nodes resolved to the sort node on the
    // point's side, call nodes to their parent).
    static vrNode* surface_of(vrNode* hit, const T_Vector& point);

    std::vector<int32_t> state, frame;
    std::vector<T_Vector> last, start, direction;
    std::vector<vrNodeSegment*> mark;
    std::vector<vrNode*> surface;
    vrApplication* scene = nullptr;
    int32_t materialIndex = -1;
    int32_t slotCount = 0;
    std::string materialName;
    uint32_t flags = 0;  // bit 0: marks are off

private:
    // The scene's frame number, which the slots compare with their last report.
    int32_t current_frame() const;
    vrNodeSegment* make_mark(const T_Vector& a, const T_Vector& b, double width) const;
    // Into the room ring and the scene (drawn right after the ground it lies on at `point`); false
    // when the surface has no room above it.
    bool attach(vrNodeSegment* m, vrNode* surface, const T_Vector& point);
};

// The race's track system, null when there is none.
traceSystem*& trace_system();
