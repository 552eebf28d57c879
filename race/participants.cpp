// Entering the drivers into the race: the player's truck, one computer racer per computer
// driver on the grid slots around the player's, lamps, laps, cargo and damage, the race-message
// task and the race environment.
#include "race/participants.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "physics/tech_data.h"
#include "race/career/career.h"
#include "race/career/catalogue.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/race_scene.h"
#include "race/race_truck.h"
#include "race/race_world.h"
#include "race/start_grid.h"
#include "race/cameras/tv_camera.h"
#include "race/cameras/tv_monitor.h"
#include "race/town_scene.h"
#include "race/cockpit/viewer.h"
#include "scene/node.h"
#include "scene/node_lamp.h"
#include "vehicle/racer_rules.h"
#include "scene/scene_services.h"

namespace {

constexpr double kRaceNearDistance = 0.2;

constexpr const char* kLampNames[kLampMakes] = {"lamp_zarech", "lamp_valkyr",  "lamp_haul", "lamp_nordika", "lamp_brax",
                                       "lamp_torino", "lamp_king",    "lamp_volgar", "lamp_mistral"};
constexpr const char* kOutsideLampNames[kLampMakes] = {"lamp_out_zarech", "lamp_out_valkyr", "lamp_out_haul",
                                              "lamp_out_nordika", "lamp_out_brax", "lamp_out_torino",
                                              "lamp_out_king", "lamp_out_volgar", "lamp_out_mistral"};

void light_head_lamp(vrNode* node, const HeadLampLight& light) {
  if (node->nodeType() != NT_LAMP) return;
  auto* lamp = static_cast<vrNodeLamp*>(node);
  constexpr float kInner = 0.15707964f, kOuter = 0.31415927f;
  lamp->enabled = 1;
  lamp->light.type = 3;
  lamp->light.direction = light.direction;
  lamp->light.cone = kInner;
  lamp->light.penumbra = kOuter - kInner;
  lamp->light.attenuation1 = light.attenuation;
  lamp->light.position = lamp->loadedPosition + light.shift;  // once, however often the race starts
}

void light_outside_lamp(vrNode* node) {
  if (node->nodeType() != NT_LAMP) return;
  auto* lamp = static_cast<vrNodeLamp*>(node);
  lamp->enabled = 1;
  lamp->light.attenuation1 = 0.04f;
}

}  // namespace

RaceVehicles& race_vehicles() {
  static RaceVehicles vehicles;
  return vehicles;
}

void RaceVehicles::add(RaceTruck* truck) {
  if (count < kRaceVehicles) list[count++] = truck;
}

void RaceVehicles::remove(RaceTruck* truck) {
  int out = 0;
  for (int i = 0; i < count; ++i)
    if (list[i] != truck) list[out++] = list[i];
  for (int i = out; i < count; ++i) list[i] = nullptr;
  count = out;
}

const char* lamp_node_name(int make) { return make >= 0 && make < kLampMakes ? kLampNames[make] : nullptr; }

void set_head_lamps(int makes, bool lit, const HeadLampLight& light) {
  for (int i = 0; i < std::min(makes, kLampMakes); ++i) {
    auto* lamp = static_cast<vrNode*>(findObject(nullptr, lamp_node_name(i)));
    if (!lamp) continue;
    if (lit)
      light_head_lamp(lamp, light);
    else
      lamp->flags |= 1;
  }
}
const char* outside_lamp_node_name(int make) {
  return make >= 0 && make < kLampMakes ? kOutsideLampNames[make] : nullptr;
}

int race_lap_count() { return race_lap_count(game_settings().raceMode); }

int32_t race_cargo_budget(int32_t money) { return money - 1500 < 0 ? money / 2 : money - 1500; }

int next_racer_slot(int& g, int playerSlot) {
  if (g == playerSlot) ++g;
  return g++;
}

void _ViewAppl::setup_racers() {
  GameSettings& s = game_settings();
  for (int32_t& w : s.raceWords) w = 0;
  for (int32_t& w : s.overlayWords) w = 0;
  s.finishShown = 0;
  // The view and the monitor's picture (which takes this scene's environment) see from 0.2 on:
  // the TV shots and the chase view come close to the trucks.
  env.nearDist = kRaceNearDistance;
  tv_camera().nightPicture = s.night != 0;
  // The country route in software clips what lies right at the TV camera, in this view and on the
  // monitor; the other routes and the device clip nothing.
  set_monitor_clip(this, s.raceMode == race_country && !s.hardware);
  _Viewer* viewer = current_viewer();
  RaceTruck* player = viewer ? viewer->vehicle : nullptr;

  // Head lamps of every make in the scene, aimed along the road a little down (raised with the
  // device).
  constexpr float kTilt = -0.0349066f;
  HeadLampLight light;
  light.direction = T_Vector(0.0f, std::cos(kTilt), std::sin(kTilt));
  light.attenuation = 2.5e-05f;
  if (s.hardware) light.shift.z = 3.0f;
  set_head_lamps(tech_model_count, s.lamps != 0, light);
  for (int i = 0; i < std::min(tech_model_count, kLampMakes); ++i) {
    if (auto* outside = static_cast<vrNode*>(findObject(nullptr, outside_lamp_node_name(i)))) {
      if (player && i == player->model() && s.lamps) light_outside_lamp(outside);
      outside->flags |= 1;
    }
  }

  RaceVehicles& vehicles = race_vehicles();
  vehicles.clear();
  if (player) vehicles.add(player);

  // The finish room's roads count their distances from its first path.
  if (auto* finish = static_cast<vrNode*>(findObject(nullptr, "room_099")))
    if (race_world_calls().chain_start_times) race_world_calls().chain_start_times(finish);

  CareerGame* game = current_game().get();
  if (game) {
    game->raceStarted = 0;
    game->flags &= ~1u;  // this race is not settled yet
    for (CareerPlayer& p : game->players) {
      if (!p.used()) continue;
      p.vehicle = nullptr;
      p.flags &= uint8_t(~(player_record_received | player_finished | player_overlay));
    }
    CareerPlayer& own = game->players[std::clamp(game->ownIndex, 0, kCareerSlots - 1)];
    // A client whose last race its server settled without its record races this one afresh.
    own.flags &= uint8_t(~player_dropped);
    if (player) {
      player->set_racer_index(game->ownIndex);
      own.flags |= player_in_race;
      own.vehicle = player;
      own.apply_upgrades();
    }

    // Computer racers on the slots around the player's.
    const int first = std::clamp(s.firstComputer, 0, kCareerSlots);
    const int last = std::min(first + std::max(s.computerRacers, 0), kCareerSlots);
    int g = s.gameKind == game_single ? 0 : first;
    for (int r = first; r < last; ++r) {
      CareerPlayer& rec = game->players[r];
      if (!rec.used()) continue;
      RacerStart start;
      if (s.gameKind == game_single) {
        start_grid().place(start.pose, next_racer_slot(g, s.playerSlot));
      } else {
        start_grid().next_pose(start.pose);
        ++g;
      }
      start.room = room_at(start.pose);
      start.model = usable_truck_model(rec.truck);
      start.pictureSet = get_mask_set();
      start.automaticGearbox = s.gearboxChoice == 0 ? 1 : 0;
      RaceTruck* racer = race_truck_maker().make_racer ? race_truck_maker().make_racer(this, start) : nullptr;
      CheckMemory(racer);
      if (!racer->task()->manager) tasks.add(racer->task());
      racer->task()->post_restart(1);
      racer->set_racer_index(r);
      if (s.raceMode == race_night_city) racer->set_lamp(0, 1), racer->set_lamp(1, 1);
      if (s.night) racer->set_lamp(0, 1), racer->set_lamp(1, 1), racer->set_lamp(2, 1);
      rec.vehicle = racer;
      rec.flags |= player_in_race;
      vehicles.add(racer);
    }

    // Cargo, laps and damage of every driver in the race.
    __CarvSysAppl* app = game_application();
    const MenuAppl* town = app ? app->menuScene : nullptr;
    for (CareerPlayer& p : game->players) {
      if (!p.used() || !(p.flags & player_in_race)) continue;
      p.apply_upgrades();
      if (s.raceMode == race_trial || s.raceMode == race_circuit) {
        while (!p.cargo.empty()) {
          int32_t budget = 10000;
          const size_t before = p.cargo.size();
          const int32_t countBefore = p.cargo.back().count;
          p.unload_goods(budget);
          p.reportedMoney = p.money;
          if (p.cargo.size() == before && !p.cargo.empty() && p.cargo.back().count == countBefore) break;
        }
      } else if (p.vehicle) {
        // A delivery race: what the driver bought in the town rides in the hold; a driver who
        // bought nothing takes the market's good of the day.
        p.vehicle->init_hold();
        if (p.cargo.empty()) {
          int32_t budget = race_cargo_budget(p.money);
          p.load_goods(town ? market_good(town->town) : nullptr, budget);
          p.reportedMoney = p.money;
        }
        p.vehicle->load_cargo(float(p.cargo_weight()), float(p.cargo_volume()));
      }
      p.lastCheckpoint = 0;
      p.lapsToGo = race_lap_count();
      p.money = p.reportedMoney;
      if (p.vehicle) {
        if (&p == &own)
          p.vehicle->set_damage_values(p.damageValuesCopy);
        else if (s.raceMode != race_trial)
          p.vehicle->set_damage_values(p.damageValues);
      }
    }
  }

  // The race-message task.
  auto* messages = new (std::nothrow) Mess(this);
  CheckMemory(messages);
  tasks.add(messages);
  messages->Task::post(1);
  race_messages() = messages;
  if (s.gameKind == game_server) messages->post(2);

  RaceWorldCalls& world = race_world_calls();
  if (world.setup_race_environment) world.setup_race_environment(this);
  if (world.apply_display_options) world.apply_display_options(s.eff);
}
