// The TV monitor: the 160 x 120 picture of the director's shot near the lower right corner of the
// window, inside its painted frame, and the view scales of a scene's screen size.
#pragma once

#include <cstdint>

#include "scene/view_channel.h"
#include "scene/viewer.h"

class vrSceneAppl;
class vrNodeSpace;
struct ibMask;
struct ibSurface;
class vrRenderContext;

// The picture window: a view channel of the race scene's world through the camera's own viewer.
class TV_Camera_Channel : public vrViewChannel {
 public:
  TV_Camera_Channel(vrWindow* parent, vrSceneAppl* scene);
  ~TV_Camera_Channel() override;
  using vrViewChannel::show;  // the window's own show() stays callable
  // The shot's room and camera into the channel's viewer.
  void show(vrNode* room, const T_Matrix& camera, const float scales[2]);

  // The race scene's environment with the picture's own view distance and sky.
  void take_environment(const vrEnvironment& scene);

  vrViewer ownViewer;
  vrNodeSpace* ownSpace = nullptr;
  vrEnvironment ownEnvironment;
};

// The picture's and the frame's top-left corners for a window W x H whose scene view ends at
// `viewBottom`, with the panel's sway.
void monitor_picture_place(int width, int height, int viewBottom, int swayX, int swayY, int& x, int& y);
void monitor_frame_place(int width, int height, int viewBottom, int swayX, int swayY, int& x, int& y);
// Both rows moved alike so that the frame lies in the picture's rows `top` to `bottom` (the band of
// a chase view letterboxed in a taller window, whose bars are no part of the picture).
void monitor_rows_in_picture(int top, int bottom, int& pictureY, int& frameY);

// The view scales of a surface w x h, the view's width and height at distance 1: 2.0 and 2 h / w.
void view_scales(int width, int height, float& horizontal, float& vertical);
// The scene's viewer takes them (it keeps the height first, then the width).
void set_view_scale(vrSceneAppl* scene);

// The near-plane clip of the country route in software (a channel's clip callback): what
// lies less than kMonitorClipDistance ahead of the TV camera is cut off the polygon, the plane taken
// into the viewed camera's frame and made unit length. Without a director nothing is cut.
constexpr float kMonitorClipDistance = 0.1f;
int monitor_clip(vrRenderContext* context, uint32_t attributes, int count, int& selector, int clipped);
// Installs the clip on the scene's view and on the TV monitor window while the scene owns the
// camera (a window built later takes it from the scene), or removes it from both. The race and the
// replay each set it for their route.
void set_monitor_clip(vrSceneAppl* scene, bool on);

// Builds the picture window for the scene once; draws picture and frame while the window is shown.
void ensure_tv_monitor(vrSceneAppl* scene);
void draw_tv_monitor(vrSceneAppl* scene);
// The falling rain's streaks over a software picture (the view's, the monitor's): drawn at `offset`
// and one picture's height above, translucent; the offset moves on 400 pixels a second of
// `frameLength` and wraps.
void draw_falling_rain(ibSurface* surface, ibMask* streaks, int32_t& offset, double frameLength);
// The streaks' opacity on the surface: faint, as the palette's blend tables draw it at every depth.
float streak_opacity(const ibSurface& surface);
