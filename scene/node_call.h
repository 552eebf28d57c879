// The call node (vrNodeCall): draws, gathers and queries another node at the place of a space node.
#pragma once

#include "scene/node.h"

class vrNodeCall : public vrNode {
public:
    vrNodeCall() : vrNode(nullptr, NT_CALL) {}
    explicit vrNodeCall(const char* name) : vrNode(name, NT_CALL) {}

    int detach() override;
    int getPosition(T_Vector& out) override;
    int load(ByteReader& in) override;
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    int gatherPass(uint32_t flags, const T_Matrix& placement, const T_Matrix& base,
                   vrRenderContext* context) override;

    // The matrix a query walked from this node (its record's matrix the identity) carries points
    // into the frame its called node is asked in. False when the node answers no query.
    bool queryFrame(T_Matrix& out);

    // Makes the door proxy of this node: it calls this node from the other side of a plane.
    vrNodeCall* makeProxy(const vrSphere& where);

    T_Plane clipPlane;
    vrNode* called = nullptr;         // not owned
    vrNodeSpace* space = nullptr;     // not owned; null draws in the current frame
    uint32_t ownerTag = 0;
    vrNodeCall* proxy = nullptr;      // owned: deleted when this node is detached
    uint32_t proxyFlag = 0;

protected:
    // Called by render once this node's sphere is found in the view volume, just before its called
    // node is drawn in the context (this node's placing matrix current): a caller whose called node
    // is shared sets it up for itself here.
    virtual void enteringView(vrRenderContext*) {}

private:
    vrPlacedInverse placed_;
};

// Render flag: the node is drawn through a door proxy.
constexpr uint32_t RENDER_THROUGH_PROXY = 0x10;

// The space node itself when the name it was resolved by names a space node, else null: a file that
// names another kind of node as a placing space is drawn unplaced rather than misread.
vrNodeSpace* placingSpace(vrNodeSpace* space);
// The world matrix of an optional space node and how it combines (the world matrix's result); a
// missing space is the identity in the current frame (result 1).
int placingMatrix(vrNodeSpace* space, T_Matrix& out);
// Carries a query record into a placed node's frame by the inverse of its world matrix (the node's
// own keeps it).
void enterPlacedFrame(vrCollision& record, vrPlacedInverse& inverse, const T_Matrix& world, int result);
