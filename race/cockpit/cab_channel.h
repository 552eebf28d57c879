// The 3D cab of the hardware device: the cab of the driven truck's make drawn in a channel of its
// own over the race scene while the camera is in the cab, with its steering wheel turned and the
// cab swung as the driver looks aside; it also keeps the dashboard nodes of the chase view and the
// driver's seat offset. With software drawing it stays hidden and the 2D panel is the cab.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "race/cockpit/gauge_nodes.h"
#include "scene/view_channel.h"
#include "scene/viewer.h"

class vrNode;
class vrNodeSpace;
class vrSceneAppl;

// The look clocks of the cab (seconds of the simulation clock). The viewer's look word is
// negative for the look-right keys and positive for the look-left keys.
struct CabLookTimes {
  float aheadStart = 0;       // when the driver last looked ahead
  float negativeHold = 0;     // how long the last look of a negative word lasted
  float positiveHold = 0;     // the same of a positive word
  float negativeEnd = -1000;  // when the last look of a negative word ended
  float positiveEnd = -1000;
};

// The clocks after a frame with the look word at `now`.
void step_cab_look_times(CabLookTimes& t, int lookWord, float now);
// The cab's look angle in radians for the look word: a turn out takes 0.6 s along a sine ease,
// the swing back half as long from wherever the turn out had got to. `neck` holds the make's
// seven neck angles in degrees (entry 0 the negative word's, 3 ahead, 6 the positive word's).
float cab_look_angle(const CabLookTimes& t, const float neck[7], int lookWord, float now);
// The hardware cab matrix: lifted by the seat and turned by minus the look angle. With the seat
// lift the lift follows the side windows' proportions as the head turns to the right-hand side.
T_Matrix hardware_cab_matrix(float lookAngle, float seat, bool seatLift, const float leftWindow[3],
                             const float rightWindow[3], const float neck[7]);
// The steering wheel turned by a quarter turn per unit of the truck's steering, from its rest.
T_Matrix steering_wheel_matrix(float steering, const T_Matrix& rest);
// Where the chase view's dashboard stands from the camera in a window of w x h pixels: to the left
// and down by the window's proportions, drawn smaller (and lower) in windows under 640 wide.
T_Vector chase_dash_offset(int w, int h);

// The band of the window the world is drawn in while the camera is in the hardware cab: the rows
// where the front window shows in the cab's picture, widened as the head turns to a side window,
// and the camera pitch that centres the world in it.
struct CabBand {
  int top = 0, bottom = 0;  // rows of the cab channel's window
  float pitch = 0;          // radians, up positive
};
// `cab` the hardware cab matrix, `frontWindow` the make's four front-window values, `h` the cab
// window's height (bottom - top), `k` the cab's vertical view value, `neck` the neck angles.
CabBand hardware_cab_band(const T_Matrix& cab, const float frontWindow[4], int h, float k, const float neck[7]);

class _CabChan : public vrViewChannel {
 public:
  _CabChan(vrWindow* parent, vrSceneAppl* scene);
  ~_CabChan() override;

  // The race scene's dashboard nodes and the seat offset, when the truck models are loaded.
  void bind_nodes(vrSceneAppl* scene);
  // The cab of a make (hardware drawing only): its nodes, the wheel's rest, the neck angles; shows
  // the channel.
  void select_make(int make);
  // The chase view's dashboard let go; the channel hidden.
  void release_cab();
  // Leaving a scene: the cab let go and the scene's cab and dashboard nodes forgotten (they go
  // when the scene is unloaded; the next scene binds its own).
  void release_scene_nodes();
  void hide_for_hardware();
  // Look clocks cleared; with hardware drawing the chase view's dashboard made (a call of "Panel"
  // at "PanelSpace").
  void reset();
  // Shows or hides the chase view's dashboard; shown, it stands at the chase dash offset from the
  // camera. Drawn by `draw_dashboard` in the camera's frame, after the world.
  void show_dashboard(bool shown, int w, int h);
  void draw_dashboard(vrSceneAppl* scene);
  // Draws the cab over the race scene (hardware drawing, camera in the cab).
  void renderFrame() override;
  // The cab's swing for the viewer's look word (software: by steps; hardware: the eased turn).
  T_Matrix cab_matrix(bool seatLift) const;
  float look_angle() const;
  bool shown() const { return (flags & 0x03) == 0x03; }

  vrNode* cabNode = nullptr;
  vrNode* cabSpace = nullptr;
  vrNode* wheelSpace = nullptr;
  T_Matrix wheelRest[10];
  int32_t wheelRestTaken[10] = {};
  int32_t make = 0;
  vrSceneAppl* boundScene = nullptr;
  vrNode* holder = nullptr;  // owned: a call node, drawn by the viewer's panel step
  vrNode* panel = nullptr;
  vrNode* panelSpace = nullptr;
  // The chase view's dash: "TachoSpace", "SpeedSpace" and their rests, the keys under "Panel".
  GaugeNodes dashboard{0.09424778f, 0.039269909f};
  float viewPitch = 0;
  int32_t lookWords[2] = {};
  T_Vector seatOffset;
  CabLookTimes lookTimes;
  float neckAngles[7] = {70, 20, 10, 0, -10, -20, -70};
  // The cab view: the viewer whose room is the cab node, its camera space, and the view's width
  // and height at distance 1 (2.0 and 1.5 until bound, then 1.6 and 1.2).
  vrViewer cabViewer;
  vrNodeSpace* cabViewSpace = nullptr;
  float viewValues[2] = {2.0f, 1.5f};
  // The cab is near: its own near distance, no fog; ambient light from the race.
  vrEnvironment cabEnvironment;
};

// The program's cab channel, made by the game's start-up; null before.
_CabChan*& cab_channel();
// Makes the channel on the system application's root window once (hidden).
_CabChan* ensure_cab_channel(vrSceneAppl* scene);
// The channel made when needed and bound to the scene whose truck models were just loaded.
void bind_cab_channel(vrSceneAppl* scene);
// The channel goes with the scene it is bound to (its window is one of that application's).
void release_cab_channel(vrSceneAppl* scene);
