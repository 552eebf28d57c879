// The referee: the task (priority 98) that keeps a race's rules each tick. It counts the own
// truck's laps into the finish room "room_099", stamps the finish time, sells repairs on Backspace,
// switches the overlay's panels, runs the host's forced start and the town's sell and confirm
// keys, repairs and paces the computer racers every thirty seconds, charges the trial's barrier
// penalties, hands the town's zones to the town and ends the wait for network results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/task.h"

class vrSceneAppl;
class RaceTruck;
class CareerPlayer;
struct vrEventRecord;

// The overlay's four panels (the settings store's overlay words).
enum OverlayPanel : int { panel_help = 0, panel_standings = 1, panel_truck = 2, panel_map = 3 };

class TV_Camera_Monitor : public Task {
 public:
  static constexpr int32_t kPriority = 98;
  explicit TV_Camera_Monitor(vrSceneAppl* owner);
  void run() override;

  vrSceneAppl* owner;
  // The own truck has been out of the finish room since the start (a lap needs that).
  bool leftFinishRoom = false;
  // The own truck stood in the finish room at the last tick; it came into it along the route.
  bool inFinishRoom = false;
  bool enteredForwards = true;
};

// What the referee reaches through others: the TV camera (its following, monitor keys and view
// scale), the replay's playback, the town's zones and the race records sent to other stations.
struct RefereeCalls {
  void (*follow_vehicle)(RaceTruck* truck) = nullptr;  // run 5: the camera follows, mode 0
  // A monitor key (M, C, U, N, F) pressed while the camera follows a truck.
  void (*camera_key)(int key) = nullptr;
  void (*set_view_scale)(vrSceneAppl* scene) = nullptr;
  // The replay's step, index and count; a false answer: the owner is no replay.
  bool (*replay_state)(vrSceneAppl* scene, double*& step, int32_t& index, int32_t& count) = nullptr;
  // A town zone the own truck stands in (the town handles it while it is the current scene).
  void (*town_event)(const vrEventRecord& record, RaceTruck* truck) = nullptr;
  // The start light's phases restarted (the host's forced start).
  void (*restart_light)() = nullptr;
  vrSceneAppl* townScene = nullptr;
  vrSceneAppl* replayScene = nullptr;
  vrSceneAppl* currentScene = nullptr;  // null: the race scene is the current one
  // The town's words the referee sets and clears.
  int32_t* confirmKey = nullptr;
  int32_t* waitingForResults = nullptr;
};
RefereeCalls& referee_calls();

// Creates the referee in a scene's task manager and asks for its first run one tick later.
TV_Camera_Monitor* start_referee(vrSceneAppl* scene);

// The race's lap rule for the own driver on entering the finish room: true when it counted a lap.
// `started` and `leftFinish` say whether the race has started and the truck has since left the room.
bool count_lap(CareerPlayer& own, int32_t mode, bool started, bool leftFinish, int32_t lastCheckpointGlobal,
               double now_ms, double startStamp);
// The repair the Backspace key buys for a total damage: the cost (0 when under 10) and the damage
// it takes off.
struct RepairOffer {
  int32_t cost = 0;
  float amount = 0;
};
RepairOffer repair_offer(float damage);
// A computer racer's repair against its money: the damage repaired (0..d).
float racer_repair(CareerPlayer& racer, float damage);
// Whether the truck goes along the route in the road's direction at its place (standing, faces
// that way); true where its room has no road to tell. A checkpoint or the finish counts only so.
bool travels_along_route(RaceTruck* truck);
// The road position a truck has on its room's roads (-1 when unknown).
double race_road_position(RaceTruck* truck);

// The number of the last checkpoint any pass counted this race (the checkpoint events keep it).
int32_t& last_checkpoint_global();
// The trial's barrier penalty seconds since the start, which the settlement adds to the time.
int32_t& trial_penalty_seconds();
// The town's running budget of the sell key.
int32_t& sell_budget();
