// The scene's viewer task, the part the race needs before the cockpit exists: its flags, the
// attached truck, the start light, attaching a truck, and each tick the camera behind the truck
// and the walk over the test nodes at the truck's place, whose events reach the race.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/task.h"

class vrNode;
class vrSceneAppl;
class vrSysAppl;
class RaceTruck;
struct vrEventRecord;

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

class _Viewer : public Task {
 public:
  _Viewer(int32_t priority, vrSceneAppl* scene, vrSysAppl* system);
  ~_Viewer() override;

  void run() override;
  // Detaches the previous truck; a null truck is fatal.
  void attach_vehicle(RaceTruck* truck);
  void detach_vehicle();
  // The driving keys into the attached truck.
  void control();
  // A test record met at the truck's place: 1 when the viewer handled it itself.
  int on_test_node(const vrEventRecord& record);

  vrSceneAppl* scene;
  vrSysAppl* system;
  T_Matrix startPose;
  vrNode* startSpace = nullptr;
  int32_t model = -1;
  RaceTruck* vehicle = nullptr;
  uint8_t flags = 0xDE;
  Task* trafficLight = nullptr;
};

// The current viewer of the program, null when none.
_Viewer*& current_viewer();
