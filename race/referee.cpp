// The referee's tick and the race rules it keeps.
#include "race/referee.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/cockpit/mess.h"
#include "race/participants.h"
#include "race/race_clock.h"
#include "race/net/race_records.h"
#include "race/sounds/race_sounds.h"
#include "race/race_truck.h"
#include "race/cockpit/viewer.h"
#include "scene/node.h"
#include "scene/node_access.h"
#include "scene/node_test.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "vehicle/racer_rules.h"

namespace {

// The key-state actions the referee reads (one press each).
enum RefereeAction : int {
  key_repair = 18,
  key_monitor = 23,
  key_choose_camera = 24,
  key_camera_auto = 25,
  key_camera_onboard = 26,
  key_follow_next = 27,
  key_confirm = 28,
  key_sell = 29,
  key_map = 30,
  key_standings = 31,
  key_truck = 32,
  key_help = 34,
};

constexpr double kRepairPerDamage = 3000.0;
constexpr int32_t kPenaltyZone = 4321;
constexpr int32_t kPenaltySeconds = 15;
constexpr double kPenaltySpacingMs = 5000.0;
constexpr int32_t kRacerCareSeconds = 30;
constexpr double kPaceReach = 500.0;

// Race messages.
enum : int32_t {
  msg_start_lamp = 0,
  msg_results_in_race = 1,
  msg_laps = 5,
  msg_finished = 6,
  msg_finished_host = 7,
  msg_penalty = 9,
  msg_repair = 11,
  msg_no_money = 12,
  msg_no_navigation = 13,
  msg_wrong_way = 18,
};

double g_lastPenaltyMs = -1e18;

void post_message(int32_t n, int32_t first = 0, int32_t second = 0) {
  if (Mess* m = race_messages()) m->post(n, first, second);
}

bool pressed(int action) { return key_state().action(action) != 0; }

vrNode* room_of(RaceTruck* truck) {
  _Car_V* car = truck ? truck->physics() : nullptr;
  return car && car->space_node ? car->space_node->getRoot() : nullptr;
}

bool in_finish_room(RaceTruck* truck) {
  vrNode* room = room_of(truck);
  return room && room->name() && std::strcmp(room->name(), "room_099") == 0;
}

SoundVoice* lift_sound() { return static_cast<SoundVoice*>(findSound("liftSound")); }

// Turns one panel on or off; on turns the other three off.
void toggle_panel(int panel) {
  int32_t* words = game_settings().overlayWords;
  const int32_t on = words[panel] ? 0 : 1;
  for (int i = 0; i < 4; ++i) words[i] = 0;
  words[panel] = on;
}

void trial_penalty(const vrEventRecord* record, void*) {
  if (!record || record->word0 != uint32_t(kPenaltyZone)) return;
  const double now = race_clock_ms();
  if (now - g_lastPenaltyMs < kPenaltySpacingMs) return;
  g_lastPenaltyMs = now;
  trial_penalty_seconds() += kPenaltySeconds;
  post_message(msg_penalty, kPenaltySeconds);
}

void town_zone(const vrEventRecord* record, void* truck) {
  if (record && referee_calls().town_event) referee_calls().town_event(*record, static_cast<RaceTruck*>(truck));
}


}  // namespace

RefereeCalls& referee_calls() {
  static RefereeCalls calls;
  return calls;
}

int32_t& last_checkpoint_global() {
  static int32_t number = 0;
  return number;
}

int32_t& trial_penalty_seconds() {
  static int32_t seconds = 0;
  return seconds;
}

int32_t& sell_budget() {
  static int32_t budget = 0;
  return budget;
}

TV_Camera_Monitor::TV_Camera_Monitor(vrSceneAppl* owner_) : Task(kPriority), owner(owner_) {}

TV_Camera_Monitor* start_referee(vrSceneAppl* scene) {
  if (!scene) return nullptr;
  auto* referee = new TV_Camera_Monitor(scene);
  scene->tasks.add(referee);
  referee->post_restart(1);
  trial_penalty_seconds() = 0;
  last_checkpoint_global() = 0;
  g_lastPenaltyMs = -1e18;
  return referee;
}

bool count_lap(CareerPlayer& own, int32_t mode, bool started, bool leftFinish, int32_t lastCheckpointGlobal,
               double now_ms, double startStamp) {
  // Standing in the finish room before the start, or not having left it since, counts nothing:
  // in modes without checkpoints the grid itself lies in that room.
  if (!started || !leftFinish) return false;
  if (own.lastCheckpoint != race_last_checkpoint(mode)) {
    if (mode == race_trial && lastCheckpointGlobal == 4) post_message(msg_wrong_way);
    return false;
  }
  own.lastCheckpoint = 0;
  if (own.lapsToGo <= 0) return false;
  --own.lapsToGo;
  if (own.lapsToGo == 0) {
    own.finishTime = now_ms / 1000.0 - startStamp;
    own.flags |= player_finished;
    uint8_t body[kRaceRecordBytes];
    finish_time_record(body, own.index, own.finishTime);
    broadcast_race_record(965, body);
  } else {
    post_message(msg_laps, race_lap_count(mode) - own.lapsToGo, race_lap_count(mode));
  }
  return true;
}

RepairOffer repair_offer(float damage) {
  // Counted in dollars (3000 a unit of damage), so that steps of 0.05 land on 0.1 exactly; the
  // damage is a float, whose rounding must not move the price by a dollar.
  constexpr double kFloatNoise = 1e-3;
  double dollars = double(damage) * kRepairPerDamage;
  while (dollars > 0.1 * kRepairPerDamage + kFloatNoise) dollars -= 0.05 * kRepairPerDamage;
  RepairOffer offer;
  const int32_t cost = int32_t(dollars + kFloatNoise);
  if (cost < 10) return offer;
  offer.cost = cost;
  offer.amount = float(cost / kRepairPerDamage);
  return offer;
}

float racer_repair(CareerPlayer& racer, float damage) {
  double d = damage;
  if (racer.money < d * kRepairPerDamage) d = double(racer.money / 3000);
  racer.money = int32_t(racer.money - kRepairPerDamage * d);
  return float(d);
}

bool travels_along_route(RaceTruck* truck) {
  _Car_V* car = truck ? truck->physics() : nullptr;
  RoadList* roads = car && car->space_node ? room_road_list(car->space_node) : nullptr;
  if (!roads) return true;
  // The route itself, not a branch off it: its paths are the untyped ones.
  double distance = 0;
  int32_t section = 0;
  const _Road* path = road_find_nearest(roads, car->body_matrix, distance, section, nullptr, 0, nullptr);
  if (!path) return true;
  T_Vector along;
  road_direction_at(path, along, section < 0 ? -1 - section : section, car->body_matrix);
  if (!(dot(along, along) > 0)) return true;
  // Where it goes; a truck (all but) standing, where it faces.
  T_Vector motion = car->velocity;
  if (dot(motion, motion) < 1.0f) motion = car->body_matrix.row[1];
  return dot(motion, along) > 0;
}

double race_road_position(RaceTruck* truck) {
  _Car_V* car = truck ? truck->physics() : nullptr;
  if (!car || !car->space_node) return -1.0;
  RoadList* roads = room_road_list(car->space_node);
  if (!roads) return -1.0;
  double distance = 0;
  int32_t section = 0;
  _Road* path = road_find_nearest(roads, car->body_matrix, distance, section, nullptr, 0xFFFF, nullptr);
  if (!path) return -1.0;
  const double t = road_distance_along(path, car->body_matrix, section);
  const double s = path->startOffset;
  const double length = path->count() >= 2 ? path->length() : 0.0;
  return (s + length - t) + s;
}

void TV_Camera_Monitor::run() {
  RefereeCalls& calls = referee_calls();
  GameSettings& settings = game_settings();
  CareerGame* game = current_game().get();
  CareerPlayer* own = own_player(game);
  _Viewer* viewer = current_viewer();
  RaceTruck* truck = viewer ? viewer->vehicle : nullptr;
  const bool inReplay = owner && owner == calls.replayScene;
  const bool inTown = owner && owner == calls.townScene;
  const bool inRace = !inReplay && !inTown;
  vrSceneAppl* current = calls.currentScene ? calls.currentScene : owner;
  const bool currentIsRace = !(current && (current == calls.replayScene || current == calls.townScene));
  const int32_t mode = settings.raceMode;

  // 1. The replay stops at the ends of its recording.
  double* step = nullptr;
  int32_t index = 0, count = 0;
  if (inReplay && calls.replay_state && calls.replay_state(owner, step, index, count) && step) {
    if (*step > 0 && (index + 4 >= count || count < index + *step + 4.0)) {
      *step = 0;
      owner->restartRequest = 1;
    }
    if (*step < 0 && (*step < 4 - index || index <= 4)) *step = 0;
  }

  if (!inReplay) {
    // 2. The camera starts following the own truck.
    if (runCount == 5 && calls.follow_vehicle && truck) calls.follow_vehicle(truck);

    // 3. Laps, when the own truck enters the finish room after having left it.
    if (own && truck && own->vehicle == truck) {
      const bool started = game->raceStarted != 0;
      if (!in_finish_room(truck)) {
        if (started) leftFinishRoom = true;
        inFinishRoom = false;
      } else {
        // Only a truck that came in along the route finishes a lap here, not one that crossed into
        // the room against the road's direction.
        if (!inFinishRoom) enteredForwards = travels_along_route(truck);
        inFinishRoom = true;
        if (enteredForwards)
          count_lap(*own, mode, started, leftFinishRoom, last_checkpoint_global(), race_clock_ms(), game->startStamp);
      }
    }
  }

  // 4. The own finish notice, and the trial's barriers.
  if (currentIsRace && own) {
    if ((own->flags & player_finished) && !settings.finishShown) {
      post_message(settings.gameKind == game_server ? msg_finished_host : msg_finished);
      settings.finishShown = 1;
    }
    if (mode == race_trial && truck && truck->physics() && truck->physics()->space_node)
      visit_tests_at_point(room_of(truck), truck->physics()->body_matrix.row[3], trial_penalty, nullptr);
  }

  // 5. A repair on Backspace; not in a replay, whose trucks the recording moves and damages (the
  // money would buy nothing).
  if (pressed(key_repair) && !inReplay && truck && own) {
    const RepairOffer offer = repair_offer(truck->total_damage());
    if (offer.cost > 0) {
      if (offer.cost > own->money) {
        post_message(msg_no_money);
      } else {
        own->money = own->money - offer.cost;
        post_message(msg_repair, offer.cost);
        truck->repair(offer.amount);
        PlaySoundOnceSafe(lift_sound(), 0.2f, 0.2f);
      }
    }
  }

  // 6. Selling cargo in the town.
  if (pressed(key_sell) && inTown && own) {
    sell_budget() += 300;
    own->unload_goods(sell_budget());
  }

  // 7. Confirm in the town; the host's forced start in the race.
  if (pressed(key_confirm)) {
    if (inTown && calls.confirmKey) *calls.confirmKey = 1;
    if (inRace && settings.gameKind == game_server) {
      if (calls.restart_light) calls.restart_light();
      if (calls.waitingForResults) *calls.waitingForResults = 0;
      post_message(msg_start_lamp);
      send_race_over_to_unfinished();
      if (game)
        for (int i = 0; i < game->humanCount && i < kCareerSlots; ++i)
          game->players[i].flags &= uint8_t(~player_record_received);
    }
  }

  // 8, 9. The panels.
  if (pressed(key_map) && inRace && own) {
    if (own->upgrades & (1u << 4))
      toggle_panel(panel_map);
    else
      post_message(msg_no_navigation);
  }
  if (pressed(key_standings) && !inReplay) toggle_panel(panel_standings);
  if (pressed(key_truck) && !inReplay) toggle_panel(panel_truck);
  if (pressed(key_help)) toggle_panel(panel_help);

  // 10. The monitor keys go to the camera.
  if (!inReplay && calls.camera_key)
    for (int key : {key_monitor, key_choose_camera, key_camera_auto, key_camera_onboard, key_follow_next})
      if (pressed(key)) calls.camera_key(key);

  // 11. The computer racers' repairs and pace, on every tick of one second in thirty.
  if (inRace && mode != race_trial && game && owner && int32_t(owner->absoluteTime) % kRacerCareSeconds == 0) {
    const double p = race_road_position(truck);
    for (int i = 0; i < game->playerCount && i < kCareerSlots; ++i) {
      CareerPlayer& r = game->players[i];
      RaceTruck* v = r.vehicle;
      if (i == game->ownIndex || !(r.flags & player_in_race) || !v) continue;
      if (_Car_V* car = v->physics()) {
        car->reset_TyreWear();
        car->reset_BrakeWear();
      }
      const float repaired = racer_repair(r, v->total_damage());
      if (repaired > 0) v->repair(repaired);
      const double q = race_road_position(v);
      v->set_side(std::rand() & 1 ? 1.0 : -1.0);
      if (p < 0 || q < 0)
        v->set_pace(15.0);
      else if (q + kPaceReach < p)
        v->set_pace(5.0);
      else if (q - kPaceReach > p)
        v->set_pace(15.0);
    }
  }

  // 12. The town's zones around the own truck.
  if (current && current == calls.townScene && inTown && truck && truck->physics() && truck->physics()->space_node)
    visit_tests_at_point(room_of(truck), truck->physics()->body_matrix.row[3], town_zone, truck);

  // 13. The network results are in.
  if (!inReplay && game && calls.waitingForResults && *calls.waitingForResults && game->others_done()) {
    *calls.waitingForResults = 0;
    post_message(currentIsRace ? msg_results_in_race : 0);
  }

  // 14. The view scale, then the next tick.
  if (calls.set_view_scale && current) calls.set_view_scale(current);
  post(1);
}
