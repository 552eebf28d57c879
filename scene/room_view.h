// The render context that follows the module being drawn (roomView).
#pragma once

#include "display/render_context.h"

class OverlayRoom;
struct vrModule;

class roomView : public vrRenderContext {
public:
    explicit roomView(ibSurface* target) : vrRenderContext(target) {}

    // Makes a module the context's resource set and its current module.
    void useModule(vrModule* module) override;
    // Enters a room's overlays through the current module's overlay system; 1 when entered.
    int useOverlayRoom(OverlayRoom* room);

    vrModule* currentModule = nullptr;
};
