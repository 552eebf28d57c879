// The TV monitor's picture window, where it goes, its frame, and the view scales of a screen.
#include "race/tv_monitor.h"

#include <algorithm>
#include <cmath>

#include "display/mask_blit.h"
#include "engine/sys_appl.h"
#include "engine/widget_item.h"
#include "race/game_settings.h"
#include "race/tv_camera.h"
#include "race/viewer.h"
#include "scene/node.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle.h"

namespace {

// The picture's size and the frame around it.
constexpr int kPictureW = 160, kPictureH = 120, kFrameW = 172, kFrameH = 133;

void sway(int& x, int& y) {
  const _Viewer* v = current_viewer();
  x = v ? v->swayX : 0;
  y = v ? v->swayY : 0;
}

int view_bottom(vrSceneAppl* scene) {
  itRect r;
  scene->get_rect(r);
  return r.y1;
}

}  // namespace

TV_Camera_Channel::TV_Camera_Channel(vrWindow* parent, vrSceneAppl* scene)
    : vrViewChannel(parent, itRect{430, 43, 530, 118}, nullptr, scene ? &scene->env : nullptr) {
  ownSpace = new vrNodeSpace("");
  ownViewer.firstObject = ownSpace;
  viewer = &ownViewer;
  if (scene) {
    setSharedModule(scene->module);
    findSceneRoots();
  }
}

TV_Camera_Channel::~TV_Camera_Channel() { delete ownSpace; }

void TV_Camera_Channel::show(vrNode* room, const T_Matrix& camera, const float scales[2]) {
  ownSpace->setMatrix(camera, 0);
  ownViewer.room = room;
  ownViewer.factors[0] = scales[1];  // the view's height
  ownViewer.factors[1] = scales[0];  // and its width
}

void monitor_picture_place(int width, int height, int viewBottom, int swayX, int swayY, int& x, int& y) {
  x = width - 188 + swayX;
  y = (height < 475 ? height - 137 : viewBottom + 3) + swayY;
  if (x + kPictureW > width - 1) x = width - kPictureW;
  x = std::max(x, 0);
  if (y + kPictureH > height - 1) y = height - kPictureH;
  y = std::max(y, 0);
}

void monitor_frame_place(int width, int height, int viewBottom, int swayX, int swayY, int& x, int& y) {
  x = width - 200 + swayX;
  y = (height < 475 ? height - 150 : viewBottom - 10) + swayY;
  if (x + kFrameW > width - 1) x = width - kFrameW;
  x = std::max(x, 0);
  if (y + kFrameH > height - 1) y = height - kFrameH;
  y = std::max(y, 0);
}

void view_scales(int width, int height, float& horizontal, float& vertical) {
  // A quarter turn across the width, and pixels as tall as they are wide: every window size shows
  // the same picture, and the device and the software rasterizer show the same one.
  horizontal = 2.0f;
  vertical = width > 0 ? 2.0f * float(height) / float(width) : 1.5f;
}

void set_view_scale(vrSceneAppl* scene) {
  if (!scene || !scene->viewer || !scene->surface) return;
  // The viewer keeps the view's height at distance 1 first, then its width.
  view_scales(scene->surface->width(), scene->surface->height(), scene->viewer->factors[1], scene->viewer->factors[0]);
}

void ensure_tv_monitor(vrSceneAppl* scene) {
  TV_Camera& tv = tv_camera();
  vrSysAppl* sys = sys_appl();
  if (!sys || !sys->rootWindow || !sys->rootWindow->surface) return;
  if (!tv.picture) tv.picture = new TV_Camera_Channel(sys->rootWindow, scene);
  tv.picture->setSharedModule(scene->module);
  tv.picture->findSceneRoots();
  tv.picture->environment = &scene->env;
}

void draw_tv_monitor(vrSceneAppl* scene) {
  TV_Camera& tv = tv_camera();
  if (!scene || tv.state != tv_on || !tv.picture || tv.owner != scene) return;
  vrSysAppl* sys = sys_appl();
  ibSurface* screen = sys && sys->rootWindow && sys->rootWindow->surface ? sys->rootWindow->surface->surface() : nullptr;
  if (!screen) return;
  const int W = sys->xres, H = sys->yres;
  int sx, sy, x, y;
  sway(sx, sy);
  monitor_picture_place(W, H, view_bottom(scene), sx, sy, x, y);
  itRect now;
  tv.picture->get_rect(now);
  if (now.x0 != x || now.y0 != y || now.x1 != x + kPictureW - 1 || now.y1 != y + kPictureH - 1)
    tv.picture->setRect(itRect{x, y, x + kPictureW - 1, y + kPictureH - 1});
  // The followed truck is seen from outside, with its whole body.
  _Vehicle* v = current_viewer() ? current_viewer()->truck_object() : nullptr;
  const int cockpit = v ? v->get_cockpit_view() : 0;
  if (v) v->clear_cockpit_view();
  if (!tv.viewRoom) {
    tv.picture->clear(1);  // a track camera whose room is missing shows nothing
  } else {
    if (game_settings().weather) tv.picture->clear(8);
    tv.picture->show(tv.viewRoom, tv.viewMatrix, tv.scales);
    tv.picture->renderFrame();
  }
  if (cockpit && v) v->set_cockpit_view();
  monitor_frame_place(W, H, view_bottom(scene), sx, sy, x, y);
  if (tv.frameMask) blit_mask(screen, x, y, tv.frameMask, 0);
}
