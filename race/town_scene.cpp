// The town between races: its set-up, restart, trucks, zones and frame.
#include "race/town_scene.h"

#include <algorithm>
#include <new>
#include <string>

#include "collision/contact_queries.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/name_registry.h"
#include "engine/random.h"
#include "physics/car_v.h"
#include "race/career/career.h"
#include "race/front_end.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/cockpit/overlay.h"
#include "race/participants.h"
#include "race/race_hooks.h"
#include "race/race_scene.h"
#include "race/sounds/race_sounds.h"
#include "race/race_truck.h"
#include "race/race_world.h"
#include "race/referee.h"
#include "race/cockpit/shop_board.h"
#include "race/cockpit/viewer.h"
#include "scene/node.h"
#include "scene/node_access.h"
#include "scene/node_test.h"
#include "scene/overlay.h"
#include "scene/scene_services.h"

namespace {

constexpr int kTownViewerPriority = 100;
constexpr double kTownNearDistance = 0.2;
constexpr int32_t kMilestoneMoney = 300000, kEndingMoney = 1000000;
constexpr int kMilestoneMessage = 8, kEndingMessage = 21;
constexpr int32_t kSellBackBudget = 10000;

vrNode* town_node(const std::string& name) { return static_cast<vrNode*>(findObject(nullptr, name.c_str())); }


// All of a driver's cargo back to the shop, a budget of 10000 dollars at a time.
void sell_all_cargo(CareerPlayer& p) {
  while (!p.cargo.empty()) {
    const size_t lines = p.cargo.size();
    const int32_t pieces = p.cargo.back().count;
    int32_t budget = kSellBackBudget;
    p.unload_goods(budget);
    // A line the budget cannot sell a piece of (a piece dearer than the budget) stays.
    if (p.cargo.size() == lines && p.cargo.back().count == pieces) break;
  }
}

// A truck of a model standing at a pose of the town, on its wheels; the room is where the pose
// lies seen from the scene's start.
RaceTruck* make_town_truck(MenuAppl& town, vrNode* startRoom, const T_Vector& startPoint, const T_Matrix& pose,
                           int model) {
  vrNode* room = startRoom ? FindTreeCollision(startRoom, startPoint, pose.row[3]) : nullptr;
  if (!room) room = startRoom;
  auto* car = new (std::nothrow) _Car_V(room, pose, usable_truck_model(model));
  if (!car || !race_truck_maker().make_player) {
    delete car;
    return nullptr;
  }
  car->set_AutoGear(game_settings().autgb);
  if (CareerGame* game = current_game().get()) car->input.simulation = game->arcade ? 0 : 1;
  RaceTruck* truck = race_truck_maker().make_player(&town, car, truck_render_mode());
  if (!truck) return nullptr;
  if (!truck->task()->manager) town.tasks.add(truck->task());
  truck->task()->post_restart(1);
  return truck;
}

// The showroom's task: it holds the pods and their trucks while the town is shown.
class CarShow : public Task {
 public:
  explicit CarShow(MenuAppl* scene_) : Task(100), scene(scene_) {}
  void run() override { post(1); }

  MenuAppl* scene;
  vrNode* pods[kShowroomPods] = {};
  Task* trucks[kShowroomPods] = {};
};

MenuAppl* g_town = nullptr;

void town_zone_event(const vrEventRecord& record, RaceTruck*) {
  if (g_town) g_town->on_zone(int32_t(record.word0), int32_t(record.word1));
}

// The dealer's new truck in place of the old one, where the old one stands.
RaceTruck* replace_truck(RaceTruck* old, int model) {
  MenuAppl* town = g_town;
  _Car_V* car = old ? old->physics() : nullptr;
  if (!town || !car) return nullptr;
  const T_Matrix pose = car->body_matrix;
  RaceTruck* made = make_town_truck(*town, car->space_node, pose.row[3], pose, model);
  if (!made) return nullptr;
  made->set_start_permission(1);
  made->init_hold();
  if (race_world_calls().renew_shadows) race_world_calls().renew_shadows(made->task());
  if (_Viewer* viewer = current_viewer()) viewer->attach_vehicle(made);
  RaceVehicles& vehicles = race_vehicles();
  vehicles.remove(old);
  vehicles.add(made);
  if (RefereeCalls& calls = referee_calls(); calls.follow_vehicle) calls.follow_vehicle(made);
  old->task()->post_delete(0);
  return made;
}

void renew_tyres(RaceTruck* truck) {
  if (_Car_V* car = truck ? truck->physics() : nullptr) car->reset_TyreWear();
}

void renew_brakes(RaceTruck* truck) {
  if (_Car_V* car = truck ? truck->physics() : nullptr) car->reset_BrakeWear();
}

}  // namespace

int32_t market_level(int r) {
  r %= 10;
  return r < 4 ? 0 : r < 7 ? 1 : r < 9 ? 2 : 3;
}

void town_gate_states(int32_t gameKind, int32_t states[kTownRaceModes]) {
  for (int m = 0; m < kTownRaceModes; ++m) states[m] = gameKind == game_client ? 2 : 3;
  if (gameKind != game_single) states[race_trial - race_trial] = 1;
}

const char* gate_node_name(int32_t mode) {
  static const char* const names[kTownRaceModes] = {"K_TRIAL_S", "K_CIRCT_S", "K_NCITY_S", "K_COUNT_S", "K_MOUNT_S"};
  return mode >= race_trial && mode <= race_mountain ? names[mode - race_trial] : nullptr;
}

const char* setting_node_name(int32_t mode) {
  static const char* const names[kTownRaceModes] = {"K_TRIAL_W", "K_CIRCT_W", "K_NCITY_W", "K_COUNT_W", "K_MOUNT_W"};
  return mode >= race_trial && mode <= race_mountain ? names[mode - race_trial] : nullptr;
}

MenuAppl::MenuAppl() : catalogue(build_catalogue()) {
  set_shop_catalogue(catalogue.get());
  g_town = this;
}

MenuAppl::~MenuAppl() {
  if (shop_catalogue() == catalogue.get()) set_shop_catalogue(nullptr);
  if (shop_board() == &town.board) shop_board() = nullptr;
  RefereeCalls& calls = referee_calls();
  if (calls.townScene == this) {
    calls.townScene = nullptr;
    calls.currentScene = nullptr;
    calls.confirmKey = calls.waitingForResults = nullptr;
    calls.town_event = nullptr;
  }
  if (g_town == this) {
    g_town = nullptr;
    overlay_town().scoreMode = false;
  }
  ForgetTimedApplication(this);
}

void MenuAppl::make_current() {
  RefereeCalls& calls = referee_calls();
  calls.townScene = this;
  calls.currentScene = this;
  calls.confirmKey = &town.confirmKey;
  calls.waitingForResults = &town.waitingForResults;
  calls.town_event = town_zone_event;
  shop_board() = &town.board;
  overlay_town().scoreMode = true;  // the standings rank the careers while the town is shown
  TownCalls& trucks = town_calls();
  trucks.replace_truck = replace_truck;
  trucks.renew_tyres = renew_tyres;
  trucks.renew_brakes = renew_brakes;
}

int MenuAppl::receive_message(int id, const uint8_t* data, size_t length) {
  if (MPAppl::receive_message(id, data, length)) return 0;
  return town_receive_message(*this, id, data, length);
}

void MenuAppl::set_mode_state(int32_t mode, int32_t state) {
  if (mode < race_trial || mode > race_mountain) return;
  town.gateState[mode - race_trial] = state;
  if (vrNode* gate = gateNodes[mode - race_trial]) SetCaseSwitchUnchecked(gate, state);
}

void MenuAppl::set_mode_setting(int32_t mode, int32_t value) {
  if (mode < race_trial || mode > race_mountain) return;
  town.modeSetting[mode - race_trial] = value;
  if (vrNode* sign = town_node(setting_node_name(mode))) SetCaseSwitchUnchecked(sign, value);
}

void MenuAppl::create_viewer() {
  for (int32_t mode = race_trial; mode <= race_mountain; ++mode) gateNodes[mode - race_trial] = town_node(gate_node_name(mode));
  for (int p = 0; p < kGoodsCategories; ++p) goodsNodes[p] = town_node("GOOD_" + std::to_string(p));
  // The town's trucks carry their cargo bodies.
  if (race_truck_maker().load_models) race_truck_maker().load_models(kTruckIdBase, "TECH%dL");
  make_current();
  // The town is seen from close behind the truck, and its TV monitor takes this scene's
  // environment as the viewer's restart starts the director: one near distance for both.
  env.nearDist = kTownNearDistance;
  CarAppl::create_viewer();
  // The name boards' sheets of the game's language are paged in with its cluster.
  if (auto* language = static_cast<OverlayItem*>(findCluster(is_english() ? "eng_cl" : "rus_cl"))) language->load();
  LoadRaceSounds();
  if (race_hooks().setup_track_cameras) race_hooks().setup_track_cameras(this);
  if (race_hooks().tv_camera_off) race_hooks().tv_camera_off();
  open_menu();
  town_send_roster(*this);
  // The own worth on entering: the scale of the truck panel's money bars in the next race.
  if (CareerPlayer* own = own_career_player()) overlay_town().raceStartAssets = own->assets();
}

void MenuAppl::start_tasks() {
  sendFlag = 0;
  NetAppl::start_tasks();
  GameSettings& s = game_settings();
  CareerGame* game = current_game().get();
  CareerPlayer* own = own_career_player();

  // The own truck at the scene's start, as the last settlement left it.
  T_Matrix pose;
  camera_matrix(pose);
  vrNode* room = viewer_room();
  RaceTruck* truck = make_town_truck(*this, room, pose.row[3], pose, own ? own->savedTruck : s.truckChoice);
  CheckMemory(truck);
  truck->set_start_permission(1);

  auto* viewer = new (std::nothrow) _Viewer(kTownViewerPriority, this, sys_appl());
  CheckMemory(viewer);
  current_viewer() = viewer;
  viewer->flags &= uint8_t(~viewer_debug_lines);
  viewer->flags |= viewer_gauges | viewer_race_input | viewer_debug_font;
  tasks.add(viewer);
  viewer->post_restart(0);
  viewer->load_panel_masks();
  viewer->attach_vehicle(truck);
  RaceVehicles& vehicles = race_vehicles();
  vehicles.clear();
  vehicles.add(truck);

  auto* messages = new (std::nothrow) Mess(this);
  CheckMemory(messages);
  tasks.add(messages);
  messages->Task::post(1);
  race_messages() = messages;
  town.waitingForResults = 0;
  if (s.gameKind == game_server) {
    messages->post(2);
    if (game)
      for (int i = 0; i < game->humanCount && i < kCareerSlots; ++i)
        game->players[i].flags &= uint8_t(~player_record_received);
  }
  town_start_waiting(*this);

  // The town is dry: the weather word still holds the last race's (the gate set it for that race),
  // and the next gate, or the server's settings, set it again for the next.
  s.weather = 0;
  RaceWorldCalls& world = race_world_calls();
  if (world.setup_race_environment) world.setup_race_environment(this);
  if (world.apply_display_options) world.apply_display_options(s.eff);
}

void MenuAppl::stop() {
  CarAppl::stop();
  if (race_world_calls().free_environment) race_world_calls().free_environment();
  // A scene shown in the town's place (the replay) may have its viewer already.
  if (current_viewer() && current_viewer()->scene == this) {
    current_viewer() = nullptr;
    race_vehicles().clear();
  }
  if (CareerGame* game = current_game().get()) game->forget_vehicles();
  RefereeCalls& calls = referee_calls();
  if (calls.currentScene == this) calls.currentScene = nullptr;
  overlay_town().scoreMode = false;
  if (race_scene()) InitDegreeTable(race_scene());
}

void MenuAppl::restart() {
  GameSettings& s = game_settings();
  for (int32_t& w : s.overlayWords) w = 0;
  s.overlayWords[panel_truck] = 1;
  current_viewer() = nullptr;
  race_vehicles().clear();
  CareerGame* game = current_game().get();
  if (game) game->forget_vehicles();
  make_current();
  // The trucks' clock and frame step are the scene's that runs them.
  InitDegreeTable(this);
  CarAppl::restart();
  town.confirmKey = 0;
  town.quitRequest = 0;
  gatePending = 0;
  if (race_hooks().start_director) race_hooks().start_director(this);
  start_referee(this);

  // The career as the last settlement left it: cargo sold back, truck, money and upgrades.
  _Viewer* viewer = current_viewer();
  RaceTruck* truck = viewer ? viewer->vehicle : nullptr;
  if (game) game->raceStarted = 0;  // no race runs here: the finish room counts no laps
  if (game)
    for (CareerPlayer& p : game->players) {
      if (!p.used()) continue;
      sell_all_cargo(p);
      p.restore_saved();
      p.vehicle = nullptr;
    }
  CareerPlayer* own = own_career_player();
  if (own) {
    own->vehicle = truck;
    if (truck) {
      truck->set_damage_values(own->damageValues);
      truck->init_hold();
    }
    own->apply_upgrades();
    s.truckChoice = own->truck;
  }

  // The notices of a career that has made its fortune.
  milestone = 0;
  if (game && own) {
    const int32_t gain = own->net_gain(game->humanCount);
    if (gain > kMilestoneMoney && gain < kEndingMoney && !game->milestoneShown) {
      game->milestoneShown = 1;
      if (Mess* m = race_messages()) m->post(kMilestoneMessage);
      milestone = 1;
    } else {
      milestone = game->milestoneShown;
    }
    if (gain > kEndingMoney)
      if (Mess* m = race_messages()) m->post(kEndingMessage);
  }

  // The dealer's showroom: model k on pod k, the best truck on pod 0 once the fortune is made. The
  // trucks are for show: held on their pods, they cannot be shoved off them.
  // A truck stands in the room that holds its pod: its collisions search the room's trees.
  auto* show = new CarShow(this);
  vrNode* startRoom = viewer_room();
  T_Matrix start;
  camera_matrix(start);
  for (int k = 0; k < kShowroomPods; ++k) {
    vrNode* pod = town_node("space_pod_" + std::to_string(k));
    show->pods[k] = pod;
    if (!pod || !race_truck_maker().make_show) continue;
    T_Matrix at;
    get_space_world_matrix(pod, at);
    vrNode* space = startRoom ? FindTreeCollision(startRoom, start.row[3], at.row[3]) : nullptr;
    if (!space) continue;
    const int model = usable_truck_model(k == 0 && milestone ? kTruckMakes - 1 : k);
    Task* truck = race_truck_maker().make_show(space, at, model, truck_render_mode());
    if (!truck) continue;
    show->trucks[k] = truck;
    if (!truck->manager) tasks.add(truck);
    truck->post_restart(1);
  }
  tasks.add(show);
  show->post(1);
  town.dealerFlag = milestone;

  // The race settings, the gates and the market.
  for (int32_t mode : {race_circuit, race_trial, race_night_city, race_mountain, race_country})
    set_mode_setting(mode, engine_random() % 3 == 0 ? 1 : 0);
  int32_t states[kTownRaceModes];
  town_gate_states(s.gameKind, states);
  for (int m = 0; m < kTownRaceModes; ++m) set_mode_state(race_trial + m, states[m]);
  town.cargoShopHint = engine_random() % kGoodsCategories;
  for (int p = 0; p < kGoodsCategories; ++p) {
    marketLevel[p] = market_level(engine_random());
    town.board.chosenGood[p] = marketLevel[p];
    if (goodsNodes[p]) SetCaseSwitchUnchecked(goodsNodes[p], marketLevel[p]);
  }
}

void MenuAppl::on_zone(int32_t code, int32_t param) {
  if (gatePending) return;
  on_race_event(town, code, param);
  if (!town.quitRequest) return;
  // A gate chose the race, its setting and its route; the town ends after this frame.
  town.quitRequest = 0;
  GameSettings& s = game_settings();
  if (CareerPlayer* own = own_career_player()) s.truckChoice = own->truck;
  gatePending = 1;
}

void MenuAppl::on_input(KBMOQueueEntry& m) { scene_game_input(*this, m); }

void MenuAppl::render_foreground() {
  // The race messages of the other stations (the roster, the race settings, the waiting calls).
  net_tick();
  CarAppl::render_foreground();
  if (_Viewer* viewer = current_viewer(); viewer && viewer->scene == this) viewer->draw_panel();
  if (race_hooks().draw_panel) race_hooks().draw_panel(this);
  if (race_hooks().draw_overlay) race_hooks().draw_overlay(this);
}

void MenuAppl::end_frame() {
  CarAppl::end_frame();
  town.confirmKey = 0;
}

bool MenuAppl::write_screenshot(FILE* file) { return write_window_screenshot(*this, file); }

void MenuAppl::open_menu() {
  if (front_end_hooks().open_town_menu)
    front_end_hooks().open_town_menu(this);
  else
    CarAppl::open_menu();
}

int MenuAppl::on_menu_command(int code) {
  if (front_end_hooks().town_menu_command) return front_end_hooks().town_menu_command(this, code);
  return CarAppl::on_menu_command(code);
}
