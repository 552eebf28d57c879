// Switching the render context's resources to the module being drawn and paging a room's overlays in.
#include "scene/room_view.h"

#include "scene/module.h"
#include "scene/overlay.h"

void roomView::useModule(vrModule* m) {
    currentModule = m;
    if (m) m->attachToContext(*this);
}

int roomView::useOverlayRoom(OverlayRoom* room) {
    if (!room || !currentModule || !currentModule->overlays) return 0;
    pauseClock();
    const int entered = currentModule->overlays->enterRoom(room);
    resumeClock();
    return entered;
}
