// The TV camera: a broadcast-style camera that follows one truck and cuts between side, fly-in,
// orbit, road and fixed track shots, its director task, the route's track cameras, and the
// switches with which the race and the referee turn it on and off and change its mode.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/task.h"

class vrNode;
class vrSceneAppl;
class RaceTruck;
class TV_Camera_Channel;
struct ibMask;

// A route's fixed camera: the trigger point, the camera's matrix (a translation) and its room.
struct TrackCamera {
  T_Vector trigger;
  T_Matrix matrix;
  const char* room = nullptr;
};
// The track cameras of a race mode (0 for modes without them); `hardware` picks the room names of
// the hardware renderer's scenes.
int track_cameras_for(int raceMode, bool hardware, TrackCamera out[6]);

// The shot after the current one, by kind, in the race mode.
int next_shot_kind(int kind, int raceMode);

// What the director needs of the followed truck.
T_Matrix race_truck_world(RaceTruck* truck);
vrNode* race_truck_space(RaceTruck* truck);
int race_truck_model(RaceTruck* truck);
uint32_t race_truck_owner(RaceTruck* truck);

class TV_Camera_Task : public Task {
 public:
  static constexpr int32_t kPriority = 99;
  TV_Camera_Task();
  // The camera forgets a director that goes with its scene's tasks.
  ~TV_Camera_Task() override;
  void run() override;
  void reset();
  void choose_shot();
  void begin_shot(vrNode* room, const T_Matrix& pose);
  void start_shot(int k);
  void start_shot_at(int k, const T_Matrix& M);
  T_Matrix fly_in();
  T_Matrix orbit();
  T_Matrix road_camera();
  T_Matrix aim_at_vehicle(const T_Matrix& P) const;

  T_Matrix camera;
  T_Matrix vehicleMatrix;
  T_Matrix shotMatrix;
  T_Matrix flyMatrix;
  float shotStart = 0;
  float shotTime = 0;
  float orbitAngle = 0;
  vrNode* room = nullptr;
  int32_t shotOver = 0;
  int32_t kind = 0;
};

// Camera states and modes.
enum TvState : int32_t { tv_off = 0, tv_on = 1, tv_locked = 2 };
enum TvMode : int32_t { tv_onboard = 0, tv_director = 1, tv_manual = 2 };

struct TV_Camera {
  vrSceneAppl* owner = nullptr;
  T_Matrix startMatrix;
  vrNode* startRoom = nullptr;
  vrNode* rainNode = nullptr;
  ibMask* frameMask = nullptr;
  int32_t mode = tv_onboard;
  int32_t state = tv_off;
  TV_Camera_Task* director = nullptr;
  RaceTruck* vehicle = nullptr;
  int32_t raceMode = 0;
  int32_t hardware = 0;
  // The picture's view: its room and camera (set by the director each tick while on), and scales.
  vrNode* viewRoom = nullptr;
  T_Matrix viewMatrix;
  float scales[2] = {2.0f, 1.5f};
  // The route's track cameras.
  TrackCamera tracks[6];
  int32_t trackCount = 0;
  // The monitor picture window, built with the race scene and released with it (a window of the
  // root window must not outlive it, so the program's end leaves it alone).
  TV_Camera_Channel* picture = nullptr;
  // Whether the picture window is shown: `start` shows it, `stop` and `switch_off` hide it, a stop
  // that only clears the state leaves it shown (an empty picture).
  int32_t pictureShown = 0;
  // What the race's weather hands the picture: the falling-rain streaks laid over the software
  // picture, the rain-on-glass flag word (bit 0x02: rain falls), the picture's view distance and
  // its sky case (the race environment sets both per route; until then a day's).
  ibMask* rainMask = nullptr;
  uint32_t weatherFlags = 0;
  double viewDistance = 200.0;
  int32_t skyCase = 1;
  int32_t rainOffset = 0;  // the streaks' scroll
  // A night route's picture: no sky, fog from 40 to 300 whatever the scene's rooms ask.
  bool nightPicture = false;

  void start(int newState);
  void stop(int how);
  void switch_off();
  void set_mode(int m);
  void set_view(vrNode* room, const T_Matrix& pose);
  void next_shot();
  void next_vehicle();
  // The route's cameras, the frame picture and the start pose of a scene that (re)loads.
  void setup_track_cameras(vrNode* room, const T_Matrix& pose, int mode);
  // A new director in the owner's task manager, its first shot begun at the start pose.
  void start_director(vrSceneAppl* scene);
  // A restart deletes the trucks: the camera forgets the one it followed.
  void forget_vehicle() { vehicle = nullptr; }
  // The director whose shot is the main view (the replay's, while locked on), else null; a road
  // shot (kind 3) leaves the main view to the chase camera.
  const TV_Camera_Task* shot_for_main_view() const {
    return state == tv_locked && director && director->kind != 3 ? director : nullptr;
  }
};

TV_Camera& tv_camera();

// The TV camera's place in the race: the director on restart, the referee's following and monitor
// keys, the view scale, and the switch-off of a crash.
void install_tv_camera();
// Releases the monitor window with the scene that owns it.
void release_tv_camera(vrSceneAppl* scene);
