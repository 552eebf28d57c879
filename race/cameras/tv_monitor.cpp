// The TV monitor's picture window, where it goes, its frame, and the view scales of a screen.
#include "race/cameras/tv_monitor.h"

#include <algorithm>
#include <cmath>

#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/palette.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_item.h"
#include "race/game_settings.h"
#include "race/race_scene.h"
#include "race/cameras/tv_camera.h"
#include "race/cockpit/viewer.h"
#include "scene/node.h"
#include "scene/room_view.h"
#include "scene/scene_appl.h"
#include "vehicle/vehicle.h"

namespace {

// The picture's size and the frame around it.
constexpr int kPictureW = 160, kPictureH = 120, kFrameW = 172, kFrameH = 133;
// A night picture's fog, near and far.
constexpr double kNightFogStart = 40.0, kNightFogEnd = 300.0;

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
    : vrViewChannel(parent, itRect{430, 43, 530, 118}, nullptr, nullptr) {
  ownSpace = new vrNodeSpace("");
  ownViewer.firstObject = ownSpace;
  viewer = &ownViewer;
  environment = &ownEnvironment;
  if (scene) {
    take_environment(scene->env);
    setSharedModule(scene->module);
    findSceneRoots();
  }
}

void TV_Camera_Channel::take_environment(const vrEnvironment& scene) {
  ownEnvironment = scene;
  // A copy of the values only: the scene's list links stay the scene's.
  ownEnvironment.prev = ownEnvironment.next = nullptr;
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

void monitor_rows_in_picture(int top, int bottom, int& pictureY, int& frameY) {
  int y = frameY;
  if (y + kFrameH > bottom + 1) y = bottom + 1 - kFrameH;
  y = std::max(y, top);
  pictureY += y - frameY;
  frameY = y;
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

int monitor_clip(vrRenderContext* context, uint32_t attributes, int /*count*/, int& selector, int clipped) {
  const TV_Camera& tv = tv_camera();
  const TV_Camera_Task* director = tv.director;
  if (!context || !director || clipped <= 0) return clipped;
  // Only a view that looks through the TV camera has it as its near plane: the monitor's picture,
  // or a scene's view while the camera's shot is its main view (the replay). The race's own view
  // looks from the cab or the chase camera; the TV camera's plane would cut its world and its sky.
  const bool monitor = tv.picture && context == tv.picture->context;
  if (!monitor && !tv.shot_for_main_view()) return clipped;
  // The TV camera looks along its +Y axis: its near plane lies 0.1 ahead of it.
  const T_Matrix& camera = director->camera;
  const float reach = float(camera.row[1].length());
  if (!(reach > 0)) return clipped;
  const T_Vector ahead = camera.row[1] * (1.0f / reach);
  T_Plane plane{ahead.x, ahead.y, ahead.z, -dot(ahead, camera.row[3]) - kMonitorClipDistance};
  // From the world into the viewed camera's frame, in which the polygon's points lie.
  plane.transform(context->cameraInvStack[0]);
  const float n = float(plane.normal().length());
  if (!(n > 0)) return clipped;
  plane.nx /= n, plane.ny /= n, plane.nz /= n, plane.d /= n;
  return context->clipPolygonToPlane(attributes, clipped, selector, plane);
}

void set_monitor_clip(vrSceneAppl* scene, bool on) {
  if (!scene) return;
  scene->clipCallback = on ? monitor_clip : nullptr;
  // The monitor's picture is the view of the scene that owns the camera: it clips as that scene's
  // view does (a picture built later takes it from its scene then).
  TV_Camera& tv = tv_camera();
  if (tv.picture && tv.owner == scene) tv.picture->clipCallback = scene->clipCallback;
}

void ensure_tv_monitor(vrSceneAppl* scene) {
  TV_Camera& tv = tv_camera();
  vrSysAppl* sys = sys_appl();
  if (!sys || !sys->rootWindow || !sys->rootWindow->surface) return;
  if (!tv.picture) tv.picture = new TV_Camera_Channel(sys->rootWindow, scene);
  // The picture clips as the view of the scene it shows, whichever scene set its hook before.
  tv.picture->clipCallback = scene->clipCallback == monitor_clip ? monitor_clip : nullptr;
  tv.picture->setSharedModule(scene->module);
  tv.picture->findSceneRoots();
  // Each route lights and fogs its world its own way.
  tv.picture->take_environment(scene->env);
}

float streak_opacity(const ibSurface& surface) {
  constexpr float kFaint = 0.1f;
  // At 8 and 16 bits the palette's blend tables round the faint streaks up to their first level
  // (half, with the one level built for palettes that bring none); a 32-bit picture blends exactly
  // and would all but hide them, so it takes that level too and the rain looks alike at every depth.
  if (surface.bytesPerPixel != 4) return kFaint;
  const ibPalette* palette = surface.root_palette();
  const int levels = palette && palette->opacityCount > 0 ? palette->opacityCount : 1;
  const int level = std::clamp(int(float(levels) * kFaint), 0, levels - 1);
  return float(level + 1) / float(levels + 1);
}

void draw_falling_rain(ibSurface* surface, ibMask* streaks, int32_t& offset, double frameLength) {
  if (!surface || !streaks || streaks->height <= 0) return;
  const int32_t mode = surface->drawMode;
  const float blend = surface->blend;
  surface->set_draw_mode(kDrawTranslucent);
  surface->blend = streak_opacity(*surface);
  blit_mask(surface, 0, offset, streaks, 0);
  blit_mask(surface, 0, offset - streaks->height, streaks, 0);
  offset = int32_t(std::trunc(offset + frameLength * 400.0)) % streaks->height;
  surface->set_draw_mode(mode);
  surface->blend = blend;
}

void draw_tv_monitor(vrSceneAppl* scene) {
  TV_Camera& tv = tv_camera();
  // A locked camera drives its scene's own view and shows no picture of its own.
  if (!scene || !tv.picture || !tv.pictureShown || tv.state == tv_locked || tv.owner != scene) return;
  vrSysAppl* sys = sys_appl();
  ibSurface* screen = sys && sys->rootWindow && sys->rootWindow->surface ? sys->rootWindow->surface->surface() : nullptr;
  if (!screen) return;
  const GameSettings& settings = game_settings();
  const int W = sys->xres, H = sys->yres;
  int sx, sy, x, y;
  sway(sx, sy);
  // The followed truck is seen from outside, with its whole body.
  _Vehicle* v = current_viewer() ? current_viewer()->truck_object() : nullptr;
  const int cockpit = v ? v->get_cockpit_view() : 0;
  if (v) v->clear_cockpit_view();
  // The scene's fog; the picture's own view distance and sky: a 160-pixel picture needs less of
  // the world than the window does.
  vrEnvironment& env = tv.picture->ownEnvironment;
  env.fogEnd = tv.nightPicture ? kNightFogEnd : scene->env.fogEnd;
  env.fogStart = tv.nightPicture ? kNightFogStart : scene->env.fogStart;
  env.farRange = tv.viewDistance * env.nearDist;
  env.background = tv.nightPicture ? -1 : tv.skyCase;
  // The night's fog closes in on every room as the rain's does.
  env.weatherFog = scene->env.weatherFog || tv.nightPicture;
  // The picture and its frame, placed once; where a letterboxed chase view leaves bars, both stay
  // off them.
  int fx = 0, fy = 0;
  if (tv.state == tv_on) {
    const itRect band = scene->picture_rect();
    monitor_picture_place(W, H, view_bottom(scene), sx, sy, x, y);
    monitor_frame_place(W, H, view_bottom(scene), sx, sy, fx, fy);
    monitor_rows_in_picture(band.y0, band.y1, y, fy);
    itRect now;
    tv.picture->get_rect(now);
    if (now.x0 != x || now.y0 != y || now.x1 != x + kPictureW - 1 || now.y1 != y + kPictureH - 1)
      tv.picture->setRect(itRect{x, y, x + kPictureW - 1, y + kPictureH - 1});
  }
  if (tv.state == tv_off || !tv.viewRoom) {
    // Stopped but still shown, or a track camera whose room is missing: an empty picture.
    tv.picture->clear(1);
  } else {
    const bool raining = settings.weather != 0;
    if (raining) tv.picture->clear(8);
    const bool falling = raining && scene == race_scene() && (tv.weatherFlags & 0x02);
    // The device draws the rain node's streaks into the picture too.
    const uint32_t hidden = tv.rainNode ? tv.rainNode->flags & NODE_HIDDEN : 0;
    if (tv.rainNode && settings.hardware && falling) tv.rainNode->flags &= ~NODE_HIDDEN;
    if (tv.picture->roomContext) {
      tv.picture->roomContext->animTime = scene->absoluteTime;
      tv.picture->roomContext->frameTime = scene->frameLength;
    }
    tv.picture->show(tv.viewRoom, tv.viewMatrix, tv.scales);
    tv.picture->renderFrame();
    if (tv.rainNode) tv.rainNode->flags |= hidden;
    if (!settings.hardware && falling && tv.picture->surface)
      draw_falling_rain(tv.picture->surface->surface(), tv.rainMask, tv.rainOffset, scene->frameLength);
  }
  if (cockpit && v) v->set_cockpit_view();
  if (tv.state == tv_on && tv.frameMask) blit_mask(screen, fx, fy, tv.frameMask, 0);
}
