// The wire overlay: event-zone faces and road paths drawn as lines.
#include "scene/wire_overlay.h"

#include "display/render_context.h"
#include "scene/node_room.h"
#include "scene/node_test.h"
#include "scene/test_surface.h"

namespace {

// Draws a tree's event-zone faces and road paths as lines in the caller's context. One walk
// handles the nodes by type, and at a static object or group it starts again on the attached tree,
// if there is one. Event nodes of other shapes draw nothing.
void wire_tree(vrNode* tree, vrRenderContext& context) {
    tree->visit([&context](vrNode* node) {
        switch (node->nodeType()) {
        case NT_STOBJECT:
        case NT_STGROUP:
            if (auto* attached = static_cast<vrNode*>(node->getAttached())) wire_tree(attached, context);
            break;
        case NT_EVENT: {
            const vrTestSurface& surface = static_cast<vrNodeEvent*>(node)->surface;
            if (surface.shape == SHAPE_FACES)
                for (const vrCFace& face : surface.faces)
                    context.drawWireSegment(int(face.points.size()), face.points.data());
            break;
        }
        case NT_ROOM:
            // A room without roads is passed over. Each key is joined to the one before it, so 4
            // keys give 3 lines and a single key none.
            if (const RoomRoads* roads = static_cast<vrNodeRoom*>(node)->roads.get())
                for (const _Road* path = roads->paths.first; path; path = path->nextInChain())
                    for (int32_t k = 1; k < path->count(); ++k) context.drawWireLine(path->point(k), path->point(k - 1));
            break;
        default:
            break;
        }
        return 0;
    });
}

}  // namespace

void drawWireOverlay(vrNode* tree, int32_t, vrRenderContext* context) {
    if (tree && context) wire_tree(tree, *context);
}
