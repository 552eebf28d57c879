// The scene's viewer task: looks at the world for the player from the cab of the attached truck,
// from behind it (the chase camera) or from outside after a crash; keeps the 2D panel, its gauges
// and the driver's head in step with the truck, turns the driving keys into the truck's input,
// plays the truck's sounds and puts a stopped truck back on the road.
#pragma once

#include <cstdint>

#include "display/mask.h"
#include "engine/math.h"
#include "engine/task.h"
#include "race/cockpit/cockpit_gauges.h"
#include "race/cockpit/gauge_nodes.h"

class vrNode;
class vrSceneAppl;
class vrSysAppl;
class RaceTruck;
class _Vehicle;
struct _Car_V;
struct ibMask;
struct ibFont;
struct vrEventRecord;
struct CameraSubject;

// The task priority the race and the replay give their viewer.
inline constexpr int kViewerPriority = 99;

// Flag bits of the viewer.
enum ViewerFlag : uint8_t {
  viewer_race_input = 0x01,  // the race sets it: its start light holds the truck until green
  viewer_camera_toggle = 0x02,
  viewer_outside_after_crash = 0x04,
  viewer_panel = 0x08,
  viewer_sounds = 0x10,
  viewer_debug_lines = 0x20,
  viewer_debug_font = 0x40,
  viewer_gauges = 0x80,
};

// Camera modes.
enum ViewerCamera : int32_t { camera_cab = 0, camera_chase = 1, camera_outside = 2 };

// The cab's pictures, found by name in the scene's resources (null when missing).
struct PanelPictures {
  ibMask* panel = nullptr;
  ibMask* side[6] = {};  // lfase_2, lfase_4 (twice), fase_2, fase_4 (twice)
  ibMask* wheel[39] = {};
  ibMask* big[10] = {};
  ibMask* small[10] = {};
  ibMask* smallRed[10] = {};
  ibMask* gear[11] = {};  // reverse, neutral, gears 1..9
  ibMask* needle[18] = {};
  ibMask* autoLamp = nullptr;
  ibMask* parkLamp = nullptr;
};

// The readings the gauges show, with their defaults for no truck.
struct GaugeReadings {
  int32_t speed = 0;
  double odometer = 0;
  int32_t gear = 1;
  int32_t automatic = 1;
  int32_t parking = 0;
  float engineSpeed = 0;
  float engineScale = 20.0f;
};

class _Viewer : public Task {
 public:
  _Viewer(int32_t priority, vrSceneAppl* scene, vrSysAppl* system);
  ~_Viewer() override;

  void run() override;
  // Detaches the previous truck; a null truck is fatal.
  void attach_vehicle(RaceTruck* truck);
  void detach_vehicle();
  // The driving keys into the attached truck (once a frame, before drawing).
  void control();
  // The change-camera key's act: the cab view to the chase view (afresh) and back; the settings
  // keep the mode for the next race when `remember` is set.
  void toggle_camera(bool remember = true);
  // The two analog-mode switches into the truck's input block.
  void apply_analog_modes();
  // A test record met at the truck's place: 1 when the viewer handled it itself.
  int on_test_node(const vrEventRecord& record);
  // Puts the truck back on the road: 0 placed, 1 no road or no room, 2 every place blocked.
  int recover_vehicle();

  // The cab's pictures, the font and the first view rectangle (after construction).
  void load_panel_masks();
  void release_font();
  void set_view_rect();
  void update_panel();
  // The part of the window the race's picture fills, inclusive: the chase view's band of the
  // software picture, with bars above and below it; the whole window in the cab (whose panel is
  // drawn below the view) and on the device (whose chase view fills the window).
  ViewRect picture_band() const;
  void draw_panel();
  void draw_gauges(int x, int y);
  void blit_gauges(int x, int y, const GaugeDigits& digits, const GaugeReadings& r);
  void pose_gauge_nodes(const GaugeReadings& r, const GaugeDigits& digits);
  GaugeReadings gauge_readings() const;

  // Head sway and the cab view's matrix (software: the cab swing of the look direction).
  void head_sway();
  T_Matrix& cab_view_matrix(T_Matrix& out);
  // The truck's sounds as heard from the camera.
  void update_sounds();

  // What the chase camera and the director need of the attached truck.
  CameraSubject camera_subject() const;
  // The truck's world matrix and the space that holds it.
  T_Matrix truck_matrix() const;
  vrNode* truck_space() const;
  _Car_V* physics() const;
  // The truck object behind the race's truck, when it is one (null for the bare physics stand-in).
  _Vehicle* truck_object() const;

  vrSceneAppl* scene;
  vrSysAppl* system;
  ibFont* font = nullptr;  // owned: freed with the viewer or when the panel is loaded again
  float stoppedSince = 1000000.0f;
  T_Matrix startPose;
  vrNode* startSpace = nullptr;
  int32_t model = -1;
  int32_t lookTick = 0;
  T_Matrix eyeOffset;
  RaceTruck* vehicle = nullptr;
  PanelPictures pictures;
  ibMask* panelMask = nullptr;
  // The pictures scaled to the window (panel_scale), as they were last drawn.
  ScaledMasks scaledPictures;
  // The gauges' digits, letters and needle, shrunk keeping their one-pixel strokes.
  ScaledMasks scaledGlyphs{MaskScaling::strokes};
  int32_t wheelFrame = 19;
  // The cab's needles and keys (the truck descriptor's); pi/30 and pi/75 until attached.
  GaugeNodes gauges{3.14159265f / 30.0f, 3.14159265f / 75.0f};
  float frontWindow[4] = {};
  int32_t sideSwayX = 0, sideSwayY = 0;
  int32_t swayX = 0, swayY = 0;
  int32_t swayLimitX = 30, swayLimitY = 30;
  int32_t stoppedTicks = 0;
  int32_t lookDir = 0;
  int32_t cameraMode = camera_cab;
  uint8_t flags = 0xDE;
  T_Matrix camera;
  T_Matrix cameraInverse;
  T_Matrix headSway;
  T_Matrix cabView;
  float headBob = 0;
  T_Vector headLean;
  Task* trafficLight = nullptr;

  // The head's two smoothed angles (pitch, roll) of the cab.
  float headPitch = 0, headRoll = 0;
  // The panel geometry of the technical data and the panel's shake.
  PanelGeometry geometry;
  PanelRandom random;
  // The view rectangle last handed to the scene.
  ViewRect viewRect{-1, -1, -1, -1};
  // The change-camera key's state last tick (it acts on the tick it goes down).
  bool cameraKeyWas = false;
  // Where the gauges were last drawn and what they showed.
  int32_t gaugeX = 0, gaugeY = 0;
  GaugeDigits shownDigits;
  // The window row where the dashboard of the cab's panel began in the last frame drawn looking
  // ahead; -1 when no panel was drawn (chase view, side looks, the hardware path).
  int32_t dashboardTop = -1;
  // The race clock the debug lines show, ms.
  double raceClock = 0;
};

// The current viewer of the program, null when none.
_Viewer*& current_viewer();
// The camera the viewer handed to the scene this tick, and its inverse (read by the sounds and effects).
T_Matrix& current_camera();
T_Matrix& current_camera_inverse();
// The analog-mode switches of the control options: throttle on an axis, steering on an axis.
int32_t& analog_throttle_mode();
int32_t& analog_steering_mode();
