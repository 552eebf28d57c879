// The TV camera's switches, the route's track cameras and the director's choice of shots.
#include "race/cameras/tv_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "physics/tech_data.h"
#include "race/cameras/chase_camera.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/participants.h"
#include "race/race_hooks.h"
#include "race/race_truck.h"
#include "race/referee.h"
#include "race/cameras/tv_monitor.h"
#include "race/cockpit/viewer.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "scene/world_part.h"
#include "vehicle/vehicle.h"

namespace {

// One track camera of a race mode. The room name is kept twice because the hardware and software
// scenes can name the camera's room differently.
struct TrackRow {
  int mode;
  T_Vector trigger, position;
  const char* hardwareRoom;
  const char* softwareRoom;
};

// Rows of a mode keep this order in the result. At most six are taken, which mode 405 already
// fills; a seventh row for a mode would be dropped.
const TrackRow kTracks[] = {
    {401, {0, 33, 0}, {11, 50, 4}, "room_01", "room_01"},
    {401, {0, 83, 7}, {-11, 105, 8}, "room_03", "room_03"},
    {401, {35, 116, 7}, {48, 121, 9}, "room_05", "room_05"},
    {401, {40, 52, 6}, {38, 39, 1}, "room_08", "room_08"},
    {402, {120, 250, 1.7f}, {50, 235, 1.7f}, "room_003", "room_03"},
    {402, {124, 374, 4.7f}, {200, 368, 1.5f}, "room_073", "room_08"},
    {402, {513, 234, 3.7f}, {507, 168, 3.5f}, "room_088", "room_23"},
    {402, {235, -293, 5.6f}, {210, -267, 5.6f}, "room_095", "room_14"},
    {402, {-123, -67, 1.6f}, {-54, 13, 1.6f}, "room_098", "room_17"},
    {403, {60, 60, 0}, {0, 110, 5}, "room_005", "room_005"},
    {403, {-240, 600, 0}, {-285, 665, 5}, "room_021", "room_021"},
    {403, {75, 1700, 5}, {119, 1731, 10}, "room_069", "room_079"},
    {403, {495, 1805, 5}, {525, 1735, 10}, "room_081", "room_052"},
    {403, {825, 1800, 5}, {825, 1725, 15}, "room_088", "room_095"},
    {404, {2600, 2000, 35}, {2675, 2025, 29}, "room_018", "room_018"},
    {404, {3900, 2000, 20}, {3965, 2025, 18}, "room_254", "room_254"},
    {404, {4625, 2000, 40}, {4700, 1950, 45}, "room_043", "room_043"},
    {404, {3825, 1625, 25}, {3750, 1580, 7}, "room_065", "room_065"},
    {404, {2625, 1290, 10}, {2635, 1415, 18}, "room_085", "room_085"},
    {405, {0, 347, -8}, {-20, 430, -8}, "room_004", "room_004"},
    {405, {0, 750, 21}, {20, 820, 27}, "room_008", "room_008"},
    {405, {70, 1550, 85}, {90, 1565, 86}, "room_013", "room_013"},
    {405, {793, 683, 13}, {768, 678, 11}, "room_021", "room_021"},
    {405, {496, 496, 16}, {534, 486, 22}, "room_024", "room_024"},
    {405, {160, 508, -1}, {162, 528, 10}, "room_204", "room_204"},
};

}  // namespace

// Returns how many entries of `out` were filled and leaves the rest untouched; a mode without rows
// gives 0.
int track_cameras_for(int raceMode, bool hardware, TrackCamera out[6]) {
  int n = 0;
  for (const TrackRow& row : kTracks) {
    if (row.mode != raceMode || n == 6) continue;
    out[n].trigger = row.trigger;
    T_Matrix::translation(out[n].matrix, row.position);
    out[n].room = hardware ? row.hardwareRoom : row.softwareRoom;
    ++n;
  }
  return n;
}

// In a trial the kinds run 0, 2, 1, 3 and back to 0. In other races 0 and 2 lead to 1, which then
// alternates with 4.
int next_shot_kind(int kind, int raceMode) {
  switch (kind) {
    case 0: return 2;
    case 1: return raceMode == race_trial ? 3 : 4;
    case 2: return 1;
    case 3: return 0;
    default: return 1;  // 4 and 5
  }
}

// The vehicle's matrix comes first and the physics body's is the fallback. race_truck_space
// chooses in the same order, so a truck's pose and room come from the same source.
T_Matrix race_truck_world(RaceTruck* truck) {
  if (!truck) return T_Matrix();
  if (const _Vehicle* v = dynamic_cast<_Vehicle*>(truck)) return v->matrix;
  if (const _Car_V* car = truck->physics()) return car->body_matrix;
  return T_Matrix();
}

vrNode* race_truck_space(RaceTruck* truck) {
  if (!truck) return nullptr;
  if (const _Vehicle* v = dynamic_cast<_Vehicle*>(truck)) return v->item_space;
  if (const _Car_V* car = truck->physics()) return car->space_node;
  return nullptr;
}

// A null truck reads as model 0, which callers cannot tell from a real model 0.
int race_truck_model(RaceTruck* truck) { return truck ? truck->model() : 0; }

uint32_t race_truck_owner(RaceTruck* truck) {
  const _Vehicle* v = truck ? dynamic_cast<_Vehicle*>(truck) : nullptr;
  return v ? v->ownerTag : 0;
}

TV_Camera& tv_camera() {
  static TV_Camera camera;
  return camera;
}

void TV_Camera::start(int newState) {
  // A camera that already runs is left alone, so going from on to locked needs a stop in between.
  if (state != tv_off || newState == tv_off) return;
  state = newState;
  // A locked camera drives its scene's own view: the picture window stays as it was.
  if (newState != tv_locked) pictureShown = 1;
  if (director) {
    director->reset();
    set_mode(tv_onboard);
  }
}

void TV_Camera::stop(int how) {
  if (state == tv_off) return;
  // Code 2 is the one way here to end a locked camera. It leaves the picture flag and the
  // director's requests as they are, while other codes clear both.
  if (how == 2) {
    state = tv_off;
    return;
  }
  if (state == tv_locked) return;
  state = tv_off;
  pictureShown = 0;
  if (director) director->cancel_requests();
}

void TV_Camera::switch_off() {
  if (state == tv_locked) return;
  stop(1);
  // Needed although stop clears it too: stop returns early when the camera is already off, and
  // stop(2) can have left the flag set.
  pictureShown = 0;
}

// The mode is stored even without a director. With one, the call also starts a new shot, so
// setting the same mode again restarts the picture.
void TV_Camera::set_mode(int m) {
  mode = m;
  if (!director) return;
  if (m == tv_onboard) {
    const int model = race_truck_model(vehicle);
    // Models with at least four camera points use the last, index 3; others, and models out of
    // range, use index 0.
    const int i = model >= 0 && model < kTechModels && carv_tech[model].tv_camera_count >= 4 ? 3 : 0;
    T_Matrix turn;
    T_Matrix::rotation_z(turn, 3.14159265f);
    T_Matrix at;
    T_Matrix::translation(at, vehicle_camera_point(model, i));
    // The half turn comes before the move to the camera point. The other order would swing the
    // point itself to the opposite side of the truck.
    director->start_shot_at(0, turn * at);
  } else {
    director->start_shot(0);
  }
}

void TV_Camera::set_view(vrNode* room, const T_Matrix& pose) {
  // A locked or switched-off camera keeps its stored view.
  if (state != tv_on) return;
  viewRoom = room;
  viewMatrix = pose;
}

void TV_Camera::next_shot() {
  // Raises a flag on the director instead of starting a shot here.
  if (director) director->shotOver = 1;
}

void TV_Camera::next_vehicle() {
  if (state == tv_off) return;
  // This station's trucks in race order, then every other truck in the world: the copies of
  // other stations' trucks (and of every truck in a replay).
  const RaceVehicles& list = race_vehicles();
  // Works on a copy of the pointers, so trucks can be appended without touching the race's own
  // list. The search below skips those already in it.
  std::vector<RaceTruck*> trucks(list.list, list.list + list.count);
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle())
    if (auto* truck = dynamic_cast<RaceTruck*>(v); truck && std::find(trucks.begin(), trucks.end(), truck) == trucks.end())
      trucks.push_back(truck);
  if (!trucks.empty()) {
    const auto at = std::find(trucks.begin(), trucks.end(), vehicle);
    // Wraps round: of A, B, C, the truck after C is A. A followed truck that is not in the list,
    // or none at all, also leads to the first.
    vehicle = at == trucks.end() || at + 1 == trucks.end() ? trucks.front() : *(at + 1);
  }
  set_mode(tv_director);
}

namespace {

// The rooms the cameras look from (the TV camera's picture, its director's shot and the chase
// camera's) keep their world parts: the picture and the main view draw from them after the frame's
// loads. Compared by address, as the program-wide cameras may still name a room of a scene gone.
// The start room is only read as the director starts, right after it is set.
bool a_camera_holds(const vrModule* part) {
  // Reads the cameras afresh on each call, so nothing has to be reported when one of them changes
  // room.
  const TV_Camera& tv = tv_camera();
  const vrNode* picture = tv.picture ? static_cast<const vrNode*>(tv.picture->ownViewer.room) : nullptr;
  const vrNode* shot = tv.director ? tv.director->room : nullptr;
  const vrNode* rooms[] = {tv.viewRoom, shot, chase_camera().room, picture};
  for (const vrNode* room : rooms)
    if (part_has_room(part, room)) return true;
  return false;
}

}  // namespace

void TV_Camera::setup_track_cameras(vrNode* room, const T_Matrix& pose, int mode_) {
  add_world_part_keeper(a_camera_holds);
  state = tv_off;
  startRoom = room;
  startMatrix = pose;
  // Written directly, because set_view refuses a view while the state is off.
  viewRoom = room;
  viewMatrix = pose;
  scales[0] = 2.0f;
  scales[1] = 1.5f;
  char name[32];
  const int set = get_mask_set();
  // The mask set picks the folder: set 2 gives m15\monitor0.msk, and any set other than 1 or 2
  // falls to m16.
  std::snprintf(name, sizeof name, "%s\\monitor0.msk", set == 1 ? "msk" : set == 2 ? "m15" : "m16");
  frameMask = static_cast<ibMask*>(findMask(name));
  rainNode = static_cast<vrNode*>(findObject(nullptr, "RainNode"));
  raceMode = mode_;
  // The room names in `tracks` are chosen for the setting at this moment; a later change takes
  // effect at the next set-up.
  hardware = game_settings().hardware;
  trackCount = track_cameras_for(mode_, hardware != 0, tracks);
}

// Needs setup_track_cameras to have run, since the first shot begins from the start room and pose
// stored there. The new director is handed to the scene's task list.
void TV_Camera::start_director(vrSceneAppl* scene) {
  owner = scene;
  director = new (std::nothrow) TV_Camera_Task;
  CheckMemory(director);
  scene->tasks.add(director);
  director->begin_shot(startRoom, startMatrix);
  director->reset();
}

namespace {

// Takes the scene's current view as the starting one, so the scene's camera and room must be in
// place before this runs.
void setup_scene_track_cameras(vrSceneAppl* scene) {
  T_Matrix pose;
  scene->camera_matrix(pose);
  tv_camera().setup_track_cameras(scene->viewer_room(), pose, game_settings().raceMode);
}

void start_race_director(vrSceneAppl* scene) {
  TV_Camera& tv = tv_camera();
  setup_scene_track_cameras(scene);
  tv.forget_vehicle();
  tv.start_director(scene);
  ensure_tv_monitor(scene);
}

void camera_key(int key) {
  TV_Camera& tv = tv_camera();
  // Without a followed truck no camera key does anything.
  if (!tv.vehicle) return;
  switch (key) {
    case 23:  // M: the monitor on and off
      // Tests bits 4 to 7 of the video setting: 0x13 gives 1, and the key then posts a message
      // instead of switching the monitor. A locked camera matches neither branch after it.
      if ((game_settings().video >> 4 & 0xF) == 1) {
        if (Mess* m = race_messages()) m->post(15);
      } else if (tv.state == tv_on) {
        tv.stop(1);
      } else if (tv.state == tv_off) {
        tv.start(tv_on);
      }
      break;
    case 24:  // C: the next shot, or manual cutting
      if (tv.state == tv_off) break;
      // The first press changes to manual, and further presses cut to the next shot.
      if (tv.mode == tv_manual)
        tv.next_shot();
      else
        tv.set_mode(tv_manual);
      break;
    case 25:  // U: the director
      // Pressing the key again in the same mode is ignored, as set_mode would restart the shot.
      if (tv.state != tv_off && tv.mode != tv_director) tv.set_mode(tv_director);
      break;
    case 26:  // N: onboard
      if (tv.state != tv_off && tv.mode != tv_onboard) tv.set_mode(tv_onboard);
      break;
    case 27:  // F: the next truck
      if (car_settings.f5f6f7) tv.next_vehicle();
      break;
    default: break;
  }
}

}  // namespace

// Connects the race hooks and the referee's calls to the TV camera. The handlers look the camera
// up when they run, so installing needs no scene.
void install_tv_camera() {
  race_hooks().start_director = start_race_director;
  race_hooks().tv_camera_off = [] { tv_camera().switch_off(); };
  race_hooks().setup_track_cameras = setup_scene_track_cameras;
  race_hooks().draw_panel = [](vrSceneAppl* scene) { draw_tv_monitor(scene); };
  RefereeCalls& calls = referee_calls();
  calls.follow_vehicle = [](RaceTruck* truck) {
    // The truck must be set first, as set_mode reads its model to find the onboard camera point.
    tv_camera().vehicle = truck;
    tv_camera().set_mode(tv_onboard);
  };
  calls.camera_key = camera_key;
  calls.set_view_scale = set_view_scale;
}

void release_tv_camera(vrSceneAppl* scene) {
  TV_Camera& tv = tv_camera();
  // A scene that does not own the camera cannot release it, so one that ends late leaves its
  // successor's camera alone. A null scene releases it whoever owns it.
  if (tv.owner != scene && scene) return;
  delete tv.picture;
  tv.picture = nullptr;
  tv.pictureShown = 0;
  // Forgotten but not deleted here, unlike the picture: start_director gave it to the scene's
  // tasks.
  tv.director = nullptr;
  tv.vehicle = nullptr;
  tv.owner = nullptr;
  // Set directly, since stop would leave a locked camera locked.
  tv.state = tv_off;
}
