// A plain channel: draws a viewer's room, panorama and scene roots through its own render context.
#include "scene/view_channel.h"

#include "display/render_context.h"
#include "display/surface.h"
#include "engine/widgets/dialog.h"
#include "engine/render_stats.h"
#include "engine/sys_appl.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/overlay.h"
#include "scene/room_view.h"
#include "scene/scene_services.h"

namespace {

// Draws a further view of a scene in a sub-window. The constructor makes the surface and a render
// context bound to it, and a change of mode or rectangle rebuilds that context. Each frame draws
// background, room and foreground in that order through the one context, then releases its lights.
// The module is borrowed, and a pass that lacks its root, room or environment is skipped.
std::unique_ptr<vrWindowSurface> view_surface(vrWindow* parent, const itRect& rect, uint32_t& anchoring) {
  const bool empty = !rect.x0 && !rect.y0 && !rect.x1 && !rect.y1;
  anchoring = empty ? 0xF0 : 0;
  vrWindowSurface* p = parent ? parent->surface.get() : nullptr;
  // Corners are inclusive: a 640 x 480 parent gives 0, 0, 639, 479.
  const itRect r = empty && p ? itRect{0, 0, p->width() - 1, p->height() - 1} : rect;
  vrSysAppl* sys = sys_appl();
  return make_sub_surface(p, r, sys ? sys->displayFlags & display_zbuffer : 0);
}

// Carries the anchoring bits from view_surface, which runs in the base-class initialiser, to the
// constructor body. Each construction overwrites it before reading it.
uint32_t view_anchoring = 0;

// The view's render context: the channel's clip callback sees every polygon clipped against the
// context's planes, as the scene application's does.
class ChannelView : public roomView {
 public:
  ChannelView(ibSurface* target, const vrChannel* owner) : roomView(target), channel(owner) {}
  int clipPolygonToPlanes(uint32_t attributes, int count, int& selector) override {
    const int clipped = roomView::clipPolygonToPlanes(attributes, count, selector);
    return channel->clipCallback ? channel->clipCallback(this, attributes, count, selector, clipped) : clipped;
  }
  // The callback is looked up at each call, so one set after construction takes effect without a
  // new context.
  int hasClipPlanes() const override { return channel->clipCallback || roomView::hasClipPlanes(); }
  const vrChannel* channel;
};

}  // namespace

vrViewChannel::vrViewChannel(vrWindow* parent, const itRect& rect, vrViewer* shown, vrEnvironment* env)
    : vrChannel(view_surface(parent, rect, view_anchoring)) {
  flags |= window_visible | window_drawn | view_anchoring;
  viewer = shown;
  environment = env;
  make_context();
}

vrViewChannel::~vrViewChannel() {
  if (roomContext) roomContext->releaseLights();
  unloadModule();
}

// The lights are released while the old context still exists, and the raw context pointer is set
// again because it would otherwise point at the destroyed one.
void vrViewChannel::make_context() {
  if (roomContext) roomContext->releaseLights();
  roomContext = std::make_unique<ChannelView>(surface ? surface->surface() : nullptr, this);
  context = roomContext.get();
}

void vrViewChannel::setSharedModule(vrModule* shared) {
  module = shared;
  flags |= window_shared_module;
}

// Nothing else here refreshes these pointers, so this must run again when the named nodes are
// replaced.
void vrViewChannel::findSceneRoots() {
  foregroundRoot = static_cast<vrNode*>(scene_find("Foreground_object"));
  backgroundRoot = static_cast<vrNode*>(scene_find("Background_object"));
  skyDomeSpace = static_cast<vrNode*>(scene_find("SkyDomeSpace"));
  skyDomeKey = static_cast<vrNode*>(scene_find("SkyDomeKey"));
}

void vrViewChannel::unloadModule() {
  // A view channel only shows modules that another channel owns and loads.
  module = nullptr;
}

void vrViewChannel::setMode(int w, int h, int bytesPerPixel, uint32_t modeFlags) {
  vrChannel::setMode(w, h, bytesPerPixel, modeFlags);
  // Must follow the base call, so that the context is bound to the surface that call leaves.
  make_context();
}

void vrViewChannel::setRect(const itRect& rect) {
  vrChannel::setRect(rect);
  make_context();
}

ViewerView vrViewChannel::viewer_view() const {
  ViewerView view;
  auto* space = viewer ? static_cast<vrNode*>(viewer->firstObject) : nullptr;
  get_space_world_matrix(space, view.cameraWorld);
  if (viewer) {
    view.viewHeight = viewer->factors[0];
    view.viewWidth = viewer->factors[1];
  }
  return view;
}

void vrViewChannel::renderFrame() {
  if (!viewer || !roomContext) return;
  stat_clear_frame(false);
  // The shared module's own counter advances: at 7, the context gets 7 and the module goes on to
  // 8.
  if (module) roomContext->frameCounter = int32_t(module->frameCounter++);
  roomContext->beginFrame(-1);
  render_background();
  render_world();
  render_foreground();
  roomContext->releaseLights();
  treeTime = render_stats.tree / 1000.0;
  geometryTime = render_stats.geometry / 1000.0;
  fillTime = render_stats.fill / 1000.0;
}

void vrViewChannel::render_world() {
  auto* room = viewer ? static_cast<vrNode*>(viewer->room) : nullptr;
  if (!room || !environment) return;
  // The viewer may stand in a room of another module than the channel's, so the room's owner comes
  // first and the channel's module serves only a room without one.
  vrModule* holder = static_cast<vrModule*>(room->owner) ? static_cast<vrModule*>(room->owner) : module;
  applyWithRoom(holder, viewer_view(), *environment, roomContext.get());
  roomContext->useModule(holder);
  room->render(1, roomContext.get());
}

void vrViewChannel::render_background() {
  if (!environment) return;
  const ViewerView view = viewer_view();
  float heading, pitch, roll;
  matrix_angles(view.cameraWorld, heading, pitch, roll);
  if (environment->background >= 0) {
    if (module && !module->backgrounds.empty()) {
      // The list is kept from frame to frame: a picture drawn every frame allocates nothing.
      backgroundPictures_.clear();
      for (auto& p : module->backgrounds) backgroundPictures_.push_back(p.get());
      environment->drawBackground(backgroundPictures_.data(), int(backgroundPictures_.size()), view, heading, pitch,
                                  roll, *roomContext);
    }
    // Child 0 is kept for no background, so picture 0 selects child 1 and picture 2 selects child
    // 3.
    set_case_child(skyDomeKey, environment->background + 1);
  } else {
    set_case_child(skyDomeKey, 0);
  }
  // The dome takes the camera's position but not its rotation, so the view can turn beneath it yet
  // never come nearer to it. It is moved before the background root is drawn.
  if (skyDomeSpace) {
    T_Matrix at;
    T_Matrix::translation(at, view.cameraWorld.row[3]);
    set_space_matrix(skyDomeSpace, at, 0);
  }
  if (backgroundRoot) {
    environment->apply(roomContext.get(), view);
    roomContext->useModule(module);
    backgroundRoot->render(1, roomContext.get());
  }
}

void vrViewChannel::render_foreground() {
  if (!foregroundRoot || !environment) return;
  // render_world can leave the room's settings and another module in the shared context, so both
  // are set again.
  environment->apply(roomContext.get(), viewer_view());
  roomContext->useModule(module);
  foregroundRoot->render(1, roomContext.get());
}
