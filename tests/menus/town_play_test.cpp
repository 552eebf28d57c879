// The town between races played in process on the default world: a race ends to the town, whose
// showroom, shops and gates act on the career; a gate starts its race with the town's truck; a
// finished race is settled once and the town restores the settled career.
#include <gtest/gtest.h>

#include "../race/race_fixture.h"
#include "damaged_slot.h"
#include "shown_notice.h"
#include "town_hooks.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "collision/contact_queries.h"
#include "display/device.h"
#include "display/palette.h"
#include "display/surface.h"
#include "engine/widgets/dialog.h"
#include "engine/name_registry.h"
#include "engine/input.h"
#include "engine/widgets/widget_edit.h"
#include "engine/le_bytes.h"
#include "net/history_file.h"
#include "net/packet.h"
#include "menus/driver_names.h"
#include "menus/game_start.h"
#include "menus/game_display.h"
#include "menus/install.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "menus/movie_task.h"
#include "menus/net_menus.h"
#include "menus/options_menu.h"
#include "menus/new_game_menu.h"
#include "menus/race_menu.h"
#include "menus/race_screens.h"
#include "menus/race_start.h"
#include "menus/replay_panel.h"
#include "menus/replay_start.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "net/transport/net_station.h"
#include "net/transport/net_transport.h"
#include "menus/town_menu.h"
#include "race/career/career.h"
#include "race/cameras/tv_camera.h"
#include "race/cameras/tv_monitor.h"
#include "race/front_end.h"
#include "race/game_settings.h"
#include "race/cockpit/overlay.h"
#include "race/participants.h"
#include "race/career/profile_file.h"
#include "race/net/race_messages.h"
#include "race/net/race_records.h"
#include "race/race_scene.h"
#include "race/recording.h"
#include "race/replay_scene.h"
#include "race/referee.h"
#include "race/scene_apps.h"
#include "race/career/settlement.h"
#include "race/cockpit/shop_board.h"
#include "scene/names.h"
#include "scene/node_test.h"
#include "scene/overlay.h"
#include "display/image.h"
#include "tests/net_loopback.h"
#include "vehicle/vehicle.h"
#include "engine/name_registry.h"
#include "world/effects/boards_river.h"
#include "world/effects/cloud_ticker.h"
#include "world/race_environment.h"

namespace {

void (*g_forward)(const vrEventRecord&, RaceTruck*) = nullptr;
int g_shopCode = 0, g_shop = -1;  // the shop kind looked for, and the one of that kind reached

class TownPlay : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    hook_the_town();
  }
  void TearDown() override {
    front_end_hooks() = FrontEndHooks{};
    RaceFixture::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The race started and run for `raceFrames`, then left for its town (the depot's way), which
  // runs `townFrames`: the town's scene.
  MenuAppl* race_then_town(int raceFrames, int townFrames) {
    start();
    frames(raceFrames);
    MenuAppl* town = app->menuScene;
    race_to_menu_scene();
    frames(townFrames);
    return town;
  }
  // The town after a short race, and the own truck standing at its start (null, with a failure,
  // when the town did not come).
  _Vehicle* truck_in_town() {
    MenuAppl* town = race_then_town(2, 5);
    EXPECT_EQ(app->currentApp, town);
    return app->currentApp == town ? dynamic_cast<_Vehicle*>(current_viewer()->vehicle) : nullptr;
  }
  CareerPlayer& own() {
    CareerGame& game = *current_game();
    return game.players[game.ownIndex];
  }
  // Drives the town truck as a player would towards a point beside the road, until the referee
  // hands the town a zone of the shop kind `code`; returns that zone's value (-1 for none).
  // Straight on at first, then towards the point whenever the truck points more than a few
  // degrees off, at some 40 km/h (slower round sharp turns), not flat out, over the kerb and down
  // the verge to the grass.
  // Its hull still scrapes the grass there, which slows it; at full speed it flies off the verge
  // and lands on its nose, which throws it off its line or stops it.
  int drive_to_shop(const T_Vector& target, int code, int most) {
    g_shopCode = code;
    g_shop = -1;
    g_forward = referee_calls().town_event;
    referee_calls().town_event = [](const vrEventRecord& r, RaceTruck* t) {
      if (int(r.word0) == g_shopCode && g_shop < 0) g_shop = int(r.word1);
      g_forward(r, t);
    };
    auto* driven = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
    int steer = 0;  // -1 left, 0 straight on, 1 right
    bool throttle = true, braking = false;
    key(platform::vk::up, true);
    for (int i = 0; i < most && g_shop < 0 && driven; ++i) {
      if (i >= 300) {
        const T_Vector f = driven->matrix.row[1], to = target - driven->matrix.row[3];
        // Positive when the point lies to the left of the heading.
        const float side = float(std::atan2(f.x * to.y - f.y * to.x, f.x * to.x + f.y * to.y));
        // Slowly round a sharp turn: at 40 km/h a truck turning on full lock rolls over.
        const float most_speed = std::fabs(side) > 0.35f ? 5.0f : 11.0f;
        const float speed = carm::len(driven->velocity);
        if (throttle != (speed < most_speed)) key(platform::vk::up, throttle = !throttle);
        // Braked down to it before the wheel is turned.
        const bool slowing = speed > most_speed + 1.0f;
        if (braking != slowing) key(platform::vk::down, braking = slowing);
        const int want = slowing ? 0 : side > 0.05f ? -1 : side < -0.05f ? 1 : 0;
        if (want != steer) {
          if (steer) key(steer < 0 ? platform::vk::left : platform::vk::right, false);
          if (want) key(want < 0 ? platform::vk::left : platform::vk::right, true);
          steer = want;
        }
      }
      frame();
    }
    if (steer) key(steer < 0 ? platform::vk::left : platform::vk::right, false);
    if (braking) key(platform::vk::down, false);
    key(platform::vk::up, false);
    referee_calls().town_event = g_forward;
    return g_shop;
  }
  static std::string warnings() {
    std::ifstream in("warn.log");
    return std::string{std::istreambuf_iterator<char>(in), {}};
  }
  static int trucks() {
    int n = 0;
    for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle()) ++n;
    return n;
  }
};

TEST_F(TownPlay, ARaceEndsInTheTownWhoseShopsAndGatesActOnTheCareer) {
  start();
  frames(5);
  ASSERT_TRUE(current_game());
  MenuAppl* town = app->menuScene;

  // TO DEPOT before the finish: nothing is settled, the town shows the own truck and the showroom.
  race_to_menu_scene();
  frames(20);
  ASSERT_EQ(app->currentApp, town);
  ASSERT_NE(current_viewer(), nullptr);
  ASSERT_NE(current_viewer()->vehicle, nullptr);
  EXPECT_EQ(current_viewer()->scene, town);
  EXPECT_EQ(race_vehicles().count, 1);
  EXPECT_EQ(trucks(), 1 + kShowroomPods);
  EXPECT_EQ(own().vehicle, current_viewer()->vehicle);
  EXPECT_EQ(referee_calls().currentScene, town);
  EXPECT_EQ(shop_board(), &town->town.board);
  for (int m = 0; m < kTownRaceModes; ++m) {
    EXPECT_EQ(town->town.gateState[m], 3) << m;
    EXPECT_NE(town->gateNodes[m], nullptr) << m;
  }
  for (int p = 0; p < kGoodsCategories; ++p) EXPECT_EQ(town->town.board.chosenGood[p], town->marketLevel[p]);

  // Driven west along the ring road, then steered for the market's first stall (at -268, 40) off
  // the road, the own truck reaches the stall, whose zone the referee hands to the town; the
  // confirm key there buys its goods.
  own().money = 200000;
  ASSERT_NE(dynamic_cast<_Vehicle*>(current_viewer()->vehicle), nullptr);
  EXPECT_EQ(drive_to_shop(T_Vector(-268, 40, 0), 999, 3200), 0);
  // The stall's board on the picture, top left: its labels in colour 4 and its values in colour 5.
  {
    frame();
    ibSurface* screen = app->rootWindow->surface->surface();
    ASSERT_EQ(screen->bytesPerPixel, 1);
    int labels = 0, values = 0;
    for (int y = 40; y < 120; ++y)
      for (int x = 30; x < 255; ++x) {
        const uint8_t p = screen->page()[size_t(y) * size_t(screen->pitch) + size_t(x)];
        labels += p == 4;
        values += p == 5;
      }
    EXPECT_GT(labels, 100);
    EXPECT_GT(values, 100);
  }
  for (int press = 0; press < 3; ++press) {  // the shop's budget grows by 2000 a press
    key(platform::vk::add, true);
    frames(2);
    key(platform::vk::add, false);
    frames(1);
  }
  EXPECT_FALSE(own().cargo.empty());
  EXPECT_LT(own().money, 200000);

  // The navigation system once, then a truck from the dealer in place of the own one.
  own().money = 200000;
  town->town.confirmKey = 1;
  town->on_zone(888, 4);
  EXPECT_EQ(own().money, 200000 - 16000);
  EXPECT_TRUE(own().upgrades & (1u << 4));
  RaceTruck* before = current_viewer()->vehicle;
  town->on_zone(777, 3);
  EXPECT_EQ(own().truck, 3);
  RaceTruck* bought = current_viewer()->vehicle;
  ASSERT_NE(bought, before);
  EXPECT_EQ(bought->model(), usable_truck_model(3));
  EXPECT_EQ(own().vehicle, bought);
  EXPECT_EQ(race_vehicles().list[0], bought);
  EXPECT_TRUE(own().cargo.empty());  // the dealer took the goods back with the old truck
  // Goods for the new truck's hold.
  town->on_zone(999, 2);
  ASSERT_FALSE(own().cargo.empty());
  town->town.confirmKey = 0;
  frames(10);  // the old truck goes
  EXPECT_EQ(trucks(), 1 + kShowroomPods);
  EXPECT_GT(overlay_town().raceStartAssets, 0);  // the truck panel's money bars have their scale

  // The country gate: the town goes after the frame and the race starts with the bought truck,
  // whose hold carries the goods bought in the town; each rival took the market's good of the day.
  const int32_t moneyAtGate = own().money;
  const int32_t cargoCost = own().cargo_cost();
  const GoodsRecord* bought_good = own().cargo.front().good;
  town->on_zone(666, 40);
  EXPECT_EQ(town->gatePending, 1);
  frames(3);
  EXPECT_EQ(app->currentApp, app->raceScene);
  EXPECT_EQ(game_settings().raceMode, race_country);
  EXPECT_EQ(referee_calls().currentScene, nullptr);
  EXPECT_FALSE(overlay_town().scoreMode);
  ASSERT_NE(current_viewer(), nullptr);
  ASSERT_NE(current_viewer()->vehicle, nullptr);
  EXPECT_EQ(current_viewer()->vehicle->model(), usable_truck_model(3));
  ASSERT_EQ(own().cargo.size(), 1u);
  EXPECT_EQ(own().cargo.front().good, bought_good);
  EXPECT_EQ(own().money, moneyAtGate);
  auto* hold = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(hold, nullptr);
  EXPECT_NEAR(hold->hold.loaded_mass, own().cargo_weight(), 1.0);
  int rivals = 0;
  for (const CareerPlayer& p : current_game()->players)
    if (&p != &own() && p.vehicle) {
      ++rivals;
      ASSERT_EQ(p.cargo.size(), 1u) << p.name;
      EXPECT_EQ(p.cargo.front().good, market_good(town->town)) << p.name;
    }
  EXPECT_GT(rivals, 0);

  // A finished race is settled once; the town then shows the settled career.
  own().flags |= player_finished;
  own().finishTime = 100.0;
  EXPECT_TRUE(settle_current_race());
  EXPECT_FALSE(settle_current_race());
  const int32_t settled = own().savedMoney;
  race_to_menu_scene();
  frames(5);
  EXPECT_EQ(app->currentApp, town);
  EXPECT_EQ(own().money, settled);
  EXPECT_GT(settled, moneyAtGate + cargoCost);  // the goods delivered first pay more than they cost
  EXPECT_EQ(own().truck, 3);
  EXPECT_TRUE(own().cargo.empty());
  EXPECT_TRUE(overlay_town().scoreMode);  // F2 in the town ranks the careers

  // MAIN MENU leaves the town and the game.
  menu_scene_to_main_menu();
  frames(2);
  EXPECT_FALSE(current_game());
  EXPECT_EQ(referee_calls().currentScene, nullptr);
}

// A new player's way to an upgrade: from the town's start the truck is driven to the garage
// south of the ring road (its name board faces the road) and onto a bay, whose board shows the
// upgrade; the confirm key buys it.
TEST_F(TownPlay, ATruckDrivenOntoAGarageBayBuysItsUpgrade) {
  start();
  frames(5);
  race_to_menu_scene();
  frames(20);
  ASSERT_EQ(app->currentApp, app->menuScene);
  own().money = 200000;
  const uint32_t before = own().upgrades;
  const int bay = drive_to_shop(T_Vector(60, -28, 0), 888, 4000);
  ASSERT_GE(bay, 0) << "no bay reached";
  frame();
  // The upgrade's board, top left: its labels in colour 4 and its values in colour 5.
  ibSurface* screen = app->rootWindow->surface->surface();
  ASSERT_EQ(screen->bytesPerPixel, 1);
  int labels = 0, values = 0;
  for (int y = 40; y < 90; ++y)
    for (int x = 30; x < 205; ++x) {
      const uint8_t p = screen->page()[size_t(y) * size_t(screen->pitch) + size_t(x)];
      labels += p == 4;
      values += p == 5;
    }
  EXPECT_GT(labels, 50);
  EXPECT_GT(values, 30);
  key(platform::vk::add, true);
  frames(2);
  key(platform::vk::add, false);
  frames(1);
  EXPECT_NE(own().upgrades & (1u << bay), 0u) << bay;
  EXPECT_NE(own().upgrades, before);
  EXPECT_LT(own().money, 200000);
}

// A newcomer's first look round the town. From the start on the ring road's southern side the
// gate row and the garage lie ahead; the truck driven round the ring (placed along it stretch by
// stretch, heading along the road) has every gate's and shop's name board in view, near enough to
// read, at some place; and the garage is found driving from the start within a minute.
TEST_F(TownPlay, FromTheStartTheBoardsAreSeenAlongTheRingAndTheGarageIsFoundWithinAMinute) {
  _Vehicle* driven = truck_in_town();
  ASSERT_NE(driven, nullptr);
  const T_Matrix startPose = driven->matrix;
  std::vector<const vrNodeCase*> boards;
  resolve_reference::Search search;
  for (int more = name_registry().first("english", search, -1, NameKind::node); more;
       more = name_registry().next("english", search))
    boards.push_back(static_cast<const vrNodeCase*>(search.current->object));
  std::sort(boards.begin(), boards.end());
  boards.erase(std::unique(boards.begin(), boards.end()), boards.end());
  ASSERT_GE(boards.size(), 8u) << "five gates and three shops";
  // A board is seen when its middle lies within 50 degrees of the camera's view and within 110 m.
  auto in_view = [](const T_Vector& at) {
    const T_Matrix& camera = current_camera();
    const T_Vector to = at - camera.row[3];
    const float distance = carm::len(to);
    return distance < 110.0f && dot(to, camera.row[1]) > std::cos(50.0f * float(M_PI) / 180.0f) * distance;
  };
  // The start: the first gate and the garage's board already in view.
  std::set<const vrNodeCase*> seen;
  frame();
  int atStart = 0;
  for (const vrNodeCase* b : boards) atStart += in_view(b->sphere.centre);
  EXPECT_GE(atStart, 2) << "the start faces the gate row and the garage";
  // Round the ring, the way the road runs from the start.
  const T_Vector corners[] = {{125, 0, 0},     {-150, 0, 0},   {-205, 35, 0}, {-215, 110, 0}, {-190, 190, 0},
                              {-100, 225, 0}, {0, 228, 0},    {100, 225, 0}, {190, 190, 0},  {215, 110, 0},
                              {205, 35, 0},   {125, 0, 0}};
  for (size_t c = 0; c + 1 < std::size(corners); ++c) {
    const T_Vector a = corners[c], b = corners[c + 1], along = b - a;
    const int steps = int(carm::len(along) / 10.0f);
    const T_Vector f = along * (1.0f / carm::len(along));
    for (int i = 0; i < steps; ++i) {
      T_Matrix pose = startPose;
      pose.row[0] = T_Vector(f.y, -f.x, 0);
      pose.row[1] = f;
      pose.row[2] = T_Vector(0, 0, 1);
      const T_Vector at = a + along * (float(i) / float(steps));
      pose.row[3] = T_Vector(at.x, at.y, startPose.row[3].z + 0.3f);
      vrNode* room = FindTreeCollision(driven->item_space, driven->matrix.row[3], pose.row[3]);
      driven->place_at(room ? room : driven->item_space, pose);
      driven->set_velocity(f * 8.0f);
      frames(2);
      for (const vrNodeCase* board : boards)
        if (in_view(board->sphere.centre)) seen.insert(board);
    }
  }
  for (const vrNodeCase* b : boards)
    EXPECT_EQ(seen.count(b), 1u) << "the board at " << b->sphere.centre.x << " " << b->sphere.centre.y;

  // Back at the start, driven as a player would towards the garage's first bay.
  T_Matrix pose = startPose;
  vrNode* room = FindTreeCollision(driven->item_space, driven->matrix.row[3], pose.row[3]);
  driven->place_at(room ? room : driven->item_space, pose);
  driven->set_velocity(T_Vector(0, 0, 0));
  frames(5);
  const double began = platform::clock_ms();
  EXPECT_GE(drive_to_shop(T_Vector(100, -28, 0), 888, 4000), 0) << "no bay reached";
  EXPECT_LT(platform::clock_ms() - began, 60000.0) << "the garage found within a minute";
}

// Each gate acts through a zone across its whole opening: a truck driven through it anywhere
// between the posts, from the middle to a hand's breadth off either post, enters the gate's race.
TEST_F(TownPlay, ATruckCrossingAGateAnywhereBetweenItsPostsEntersItsRace) {
  MenuAppl* town = race_then_town(2, 5);
  ASSERT_EQ(app->currentApp, town);
  auto* driven = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(driven, nullptr);
  const T_Matrix startPose = driven->matrix;
  // The zones reached are noted, and not handed on: the town stays for the next try.
  g_forward = referee_calls().town_event;
  static std::set<int> gates;
  gates.clear();
  referee_calls().town_event = [](const vrEventRecord& r, RaceTruck*) {
    if (int(r.word0) == 666) gates.insert(int(r.word1));
  };
  struct Case {
    int mode;
    float offset;  // across the opening, from its middle; the posts' inner faces lie at +-5.2 m
  };
  const Case cases[] = {{race_circuit, -3.5f}, {race_circuit, -2.0f}, {race_circuit, 0.0f}, {race_circuit, 2.0f},
                        {race_circuit, 3.5f},  {race_trial, -3.5f},   {race_trial, 3.5f},   {race_night_city, -3.5f},
                        {race_night_city, 3.5f}, {race_country, -3.5f}, {race_country, 3.5f}, {race_mountain, -3.5f},
                        {race_mountain, 3.5f}};
  const int param[] = {20, 10, 30, 40, 50};  // by mode from the trial's
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.offset << " m off the middle");
    const vrNode* lamp = town->gateNodes[c.mode - race_trial];
    ASSERT_NE(lamp, nullptr);
    const T_Vector gate = lamp->sphere.centre;
    T_Matrix pose = startPose;
    pose.row[0] = T_Vector(1, 0, 0);
    pose.row[1] = T_Vector(0, 1, 0);
    pose.row[2] = T_Vector(0, 0, 1);
    pose.row[3] = T_Vector(gate.x + c.offset, gate.y - 14.0f, startPose.row[3].z + 0.3f);
    vrNode* room = FindTreeCollision(driven->item_space, driven->matrix.row[3], pose.row[3]);
    driven->place_at(room ? room : driven->item_space, pose);
    driven->repair(1.0f);
    driven->set_velocity(T_Vector(0, 0, 0));
    driven->set_angular_velocity(T_Vector(0, 0, 0));
    frames(3);
    gates.clear();
    key(platform::vk::up, true);
    for (int f = 0; f < 500 && driven->matrix.row[3].y < gate.y + 8.0f; ++f) frame();
    key(platform::vk::up, false);
    EXPECT_GT(driven->matrix.row[3].y, gate.y + 5.0f) << "through the gate";
    EXPECT_NEAR(driven->matrix.row[3].x, gate.x + c.offset, 0.5f) << "straight through";
    EXPECT_EQ(gates, std::set<int>{param[c.mode - race_trial]});
  }
  referee_calls().town_event = g_forward;
}

// The town's gates and shops carry their names on boards in both languages: every one shows the
// game's language, not only the first the scene names, its sheet paged in by the language's cluster.
TEST_F(TownPlay, EveryNameBoardOfTheTownShowsTheGamesLanguage) {
  struct Restore {
    int32_t english = game_settings().english;
    ~Restore() { game_settings().english = english; }
  } restore;
  for (int32_t english : {1, 0}) {
    start();
    game_settings().english = english;  // as the game's start read it from its settings
    frames(2);
    race_to_menu_scene();
    frames(5);
    ASSERT_EQ(app->currentApp, app->menuScene);
    int boards = 0;
    resolve_reference::Search search;
    for (int more = name_registry().first("english", search, -1, NameKind::node); more;
         more = name_registry().next("english", search)) {
      auto* node = static_cast<vrNode*>(search.current->object);
      ASSERT_EQ(node->nodeType(), NT_CASE);
      EXPECT_EQ(static_cast<vrNodeCase*>(node)->selector, uint32_t(english)) << boards;
      ++boards;
    }
    EXPECT_GE(boards, 8) << "five gates and three shops";
    // The boards' sheet of the game's language is paged in with its cluster, the other's not.
    for (const bool cluster_english : {true, false}) {
      SCOPED_TRACE(cluster_english ? "eng_cl" : "rus_cl");
      auto* cluster = static_cast<Cluster*>(findCluster(cluster_english ? "eng_cl" : "rus_cl"));
      ASSERT_NE(cluster, nullptr);
      ASSERT_EQ(cluster->images.size(), 1u);
      const bool shown = cluster_english == (english != 0);
      EXPECT_EQ(cluster->resident(), shown);
      EXPECT_EQ((cluster->images[0]->flags & kImageLoaded) != 0, shown);
    }
    // Close behind the truck: the town's near distance, not the settings' metre.
    EXPECT_DOUBLE_EQ(app->menuScene->env.nearDist, 0.2);
    ASSERT_NE(tv_camera().picture, nullptr);
    EXPECT_DOUBLE_EQ(tv_camera().picture->ownEnvironment.nearDist, 0.2) << "the TV monitor's view";
    app.reset();
  }
}

// The mean colour of the frame's upper band over the middle half of its width: the sky.
struct SkyColour {
  int r = 0, g = 0, b = 0;
};
SkyColour sky_colour() {
  const platform::FrameCopy& f = platform::last_frame();
  long sum[3] = {}, n = 0;
  for (int y = f.height / 40; y < f.height / 10; ++y)
    for (int x = f.width / 4; x < f.width * 3 / 4; ++x) {
      const uint32_t p = f.rgb[size_t(y) * size_t(f.width) + size_t(x)];
      sum[0] += p >> 16 & 0xFF, sum[1] += p >> 8 & 0xFF, sum[2] += p & 0xFF, ++n;
    }
  n = std::max(n, 1L);
  return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

// Every route the town's gates give, in either weather, has its sky above the horizon: in rain
// the overcast dome, by day the route's sky, at night the night's. From the country gate in rain
// the sky was pure black: the dome's nodes were bounded round the origin, and the country's
// start lies kilometres from it.
TEST_F(TownPlay, EveryRouteFromTheTownHasItsSkyInEitherWeather) {
  start();
  frames(2);
  race_to_menu_scene();
  frames(5);
  struct Gate {
    int32_t mode, zone;
  };
  for (const Gate g : {Gate{race_country, 40}, Gate{race_trial, 20}, Gate{race_circuit, 10}, Gate{race_night_city, 30},
                       Gate{race_mountain, 50}})
    for (int32_t rain : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "mode " << g.mode << " rain " << rain);
      ASSERT_EQ(app->currentApp, app->menuScene);
      app->menuScene->set_mode_setting(g.mode, rain);
      app->menuScene->on_zone(666, g.zone);
      frames(40);
      ASSERT_EQ(app->currentApp, app->raceScene);
      ASSERT_EQ(game_settings().weather, rain);
      const SkyColour sky = sky_colour();
      // The clear colour left where no sky is drawn is near black (some 17 in all).
      EXPECT_GT(sky.r + sky.g + sky.b, g.mode == race_night_city ? 40 : 240) << sky.r << " " << sky.g << " " << sky.b;
      race_to_menu_scene();
      frames(3);
    }
}

// Each scene takes its own weather. A race in rain leaves neither the town after it, nor the
// replay of a dry recording, nor the demonstration, nor a new career's town in its rain and fog;
// the replay of a race recorded in rain rains whatever was driven before it.
TEST_F(TownPlay, EachSceneTakesItsOwnWeather) {
  install_recording();
  set_recording_player(play_recording_with_panel);
  set_replay_return(replay_to_menu_scene);
  const GameSettings saved = game_settings();
  game_settings().recording = 1;
  MenuAppl* town = race_then_town(2, 3);
  ASSERT_EQ(app->currentApp, town);
  const auto header = [] {
    std::ifstream in("tr.tr", std::ios::binary);
    uint8_t b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    return get_le32(b);
  };
  // Through the circuit's gate, recorded (RECORD records the next race only); back to the town by
  // the depot's way.
  const auto race_from_the_gate = [&](int32_t rain) {
    game_settings().recording = 1;
    town->set_mode_setting(race_circuit, rain);
    town->on_zone(666, 10);
    frames(40);
    ASSERT_EQ(app->currentApp, app->raceScene);
    EXPECT_EQ(app->raceScene->env.weatherFog, rain != 0);
    race_to_menu_scene();
    frames(3);
    ASSERT_EQ(app->currentApp, town);
    EXPECT_EQ(header(), rain ? 1402u : 402u);
    EXPECT_FALSE(town->env.weatherFog) << "the town after a race in " << (rain ? "rain" : "the dry");
    EXPECT_EQ(game_settings().weather, 0);
  };
  ASSERT_NO_FATAL_FAILURE(race_from_the_gate(0));
  std::filesystem::copy_file("tr.tr", "demo.tr", std::filesystem::copy_options::overwrite_existing);
  ASSERT_NO_FATAL_FAILURE(race_from_the_gate(1));
  ASSERT_NO_FATAL_FAILURE(race_from_the_gate(0));
  ASSERT_NO_FATAL_FAILURE(race_from_the_gate(1));

  // The town's REPLAY of the race in rain rains, and the town it goes back to is dry again.
  town_menu_command(town, town_menu_replay);
  frames(3);
  ASSERT_NE(replay_panel(), nullptr);
  ASSERT_EQ(app->currentApp, app->replayScene);
  EXPECT_TRUE(app->replayScene->env.weatherFog) << "the replay of a race in rain";
  replay_panel_command(replay_off);
  frames(3);
  ASSERT_EQ(app->currentApp, town);
  EXPECT_FALSE(town->env.weatherFog) << "the town after the replay of a race in rain";

  // A race in rain left for the main menu, then a new career: its town is dry.
  const auto rain_to_the_main_menu = [&] {
    town->set_mode_setting(race_circuit, 1);
    town->on_zone(666, 10);
    frames(40);
    ASSERT_EQ(app->currentApp, app->raceScene);
    ASSERT_TRUE(app->raceScene->env.weatherFog);
    race_to_main_menu();
  };
  ASSERT_NO_FATAL_FAILURE(rain_to_the_main_menu());
  auto game = std::make_unique<CareerGame>("game");
  game->setup_new_game("TOM");
  current_game() = std::move(game);
  enter_menu_scene();
  frames(3);
  ASSERT_EQ(app->currentApp, town);
  EXPECT_FALSE(town->env.weatherFog) << "a new career's town after a race in rain";

  // A race in rain, then the main menu's demonstration, recorded dry, plays dry.
  ASSERT_NO_FATAL_FAILURE(rain_to_the_main_menu());
  set_replay_return(nullptr);
  start_demonstration();
  frames(3);
  ASSERT_NE(replay_panel(), nullptr);
  EXPECT_FALSE(app->replayScene->env.weatherFog) << "the demonstration after a race in rain";
  replay_panel_command(replay_off);
  frames(3);
  set_recording_player(nullptr);
  game_settings() = saved;
}

// The dealer's trucks are for show: no physics model, settled on their wheels on their pods and
// held there. The own truck driven head-on into one stops at it; the shown truck stays put.
TEST_F(TownPlay, TheShowroomsTrucksStayOnTheirPodsWhenDrivenInto) {
  _Vehicle* driven = truck_in_town();
  ASSERT_NE(driven, nullptr);
  auto* pod = static_cast<vrNodeSpace*>(findObject(nullptr, "space_pod_4"));
  ASSERT_NE(pod, nullptr);
  T_Matrix podPose;
  pod->getWorldMatrix(podPose);
  _Vehicle* target = nullptr;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle()) {
    if (v == driven) continue;
    EXPECT_EQ(v->carv, nullptr);
    EXPECT_EQ(v->controlMode, 2);
    EXPECT_EQ(v->box_mode, 0);
    const T_Vector d = v->matrix.row[3] - podPose.row[3];
    if (std::hypot(d.x, d.y) < 4.0f) target = v;
  }
  ASSERT_NE(target, nullptr);
  const T_Vector onPod = target->matrix.row[3];
  // Wheels on the pod: the body stands above the pod's point by the truck's wheel offset.
  EXPECT_GT(onPod.z, podPose.row[3].z);

  // Facing north, 25 m south of the pod, flat out into the shown truck.
  T_Matrix pose = podPose;
  pose.row[0] = T_Vector(1, 0, 0);
  pose.row[1] = T_Vector(0, 1, 0);
  pose.row[2] = T_Vector(0, 0, 1);
  pose.row[3] = T_Vector(onPod.x, onPod.y - 25.0f, driven->matrix.row[3].z);
  vrNode* room = FindTreeCollision(driven->item_space, driven->matrix.row[3], pose.row[3]);
  driven->place_at(room ? room : driven->item_space, pose);
  frames(2);
  key(platform::vk::up, true);
  float fastest = 0;
  for (int i = 0; i < 300; ++i) {
    frame();
    fastest = std::fmax(fastest, carm::len(driven->velocity));
  }
  key(platform::vk::up, false);
  frames(20);
  EXPECT_GT(fastest, 5.0f);
  // The own truck reached the shown one and did not pass through it.
  EXPECT_GT(driven->matrix.row[3].y, onPod.y - 16.0f);
  EXPECT_LT(driven->matrix.row[3].y, onPod.y);
  EXPECT_LT(carm::len(target->matrix.row[3] - onPod), 0.05f);
}

// The own truck driven nose first onto a garage bay against the hall's wall, at angles from
// head-on to oblique along the hall: the wall stops it (the bays lie beside the ring road, whose
// corridor must not hide the wall), the brake holds it there, and reverse with the accelerator
// backs it away: X (the key card's reverse) in either box, Z (gear down, which the automatic box
// takes for reverse) in the automatic.
TEST_F(TownPlay, ATruckAgainstTheGarageWallBacksAwayWithTheHelpsKeys) {
  _Vehicle* driven = truck_in_town();
  ASSERT_NE(driven, nullptr);
  constexpr float kWall = -42.0f;  // the hall's north face
  const float degrees[] = {0, 10, -10, 20, -20, 30, -30, 40, -40, 5};
  struct Way {
    int reverseKey;
    bool manual;
  };
  const Way ways[] = {{'Z', false}, {'X', false}, {'X', true}};
  for (int t = 0; t < 10; ++t) {
    const float a = degrees[t] * float(M_PI) / 180.0f, x = 90.0f - 14.0f * float(t);
    const Way& w = ways[t % 3];
    SCOPED_TRACE(testing::Message() << degrees[t] << " degrees at x " << x << ", " << char(w.reverseKey)
                                    << (w.manual ? ", manual box" : ", automatic box"));
    T_Matrix pose = driven->matrix;
    pose.row[0] = T_Vector(-std::cos(a), -std::sin(a), 0);
    pose.row[1] = T_Vector(std::sin(a), -std::cos(a), 0);
    pose.row[2] = T_Vector(0, 0, 1);
    pose.row[3] = T_Vector(x - 10.0f * std::sin(a), kWall + 10.0f * std::cos(a), driven->matrix.row[3].z);
    const BackingAway b = back_away(pose, w.reverseKey, w.manual);
    EXPECT_GT(b.stoppedAt.y, kWall + 2.0f) << "the nose went into the wall";
    EXPECT_LT(b.pushedOn, 0.05f) << "the brake pushed it on";
    EXPECT_EQ(b.gear, 0) << "reverse";
    EXPECT_GT(b.backed, 1.5f) << "it did not back away";
    EXPECT_GT(b.lowestUp, 0.9f);
  }
}

// Slow full-lock turns on the town's green, the accelerator held and the truck kept to 12 or 20
// km/h: from the start on the ring road (over its kerb and verge onto the green) and on the green's
// slopes, each way round. The truck stays upright on its four wheels.
TEST_F(TownPlay, ASlowFullLockTurnOnTheGreenKeepsTheTruckOnItsWheels) {
  _Vehicle* driven = truck_in_town();
  ASSERT_NE(driven, nullptr);
  _Car_V* car = player();
  const T_Vector start = driven->matrix.row[3];
  struct Case {
    float x, y, heading, kmh;  // heading anticlockwise from east, radians
    int key;
  };
  const int L = platform::vk::left, R = platform::vk::right;
  const Case cases[] = {{start.x, start.y, 0, 20, L},   {start.x, start.y, 0, 12, L}, {150, 80, 3, 20, L},
                        {150, 80, 3, 12, R},            {-150, 100, 3, 12, L},        {-60, 25, 3, 20, L},
                        {60, 100, 0, 20, R},            {-100, 150, 0, 16, L}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << " " << c.y << ", " << c.kmh << " km/h");
    T_Matrix pose = driven->matrix;
    pose.row[0] = T_Vector(std::sin(c.heading), -std::cos(c.heading), 0);
    pose.row[1] = T_Vector(std::cos(c.heading), std::sin(c.heading), 0);
    pose.row[2] = T_Vector(0, 0, 1);
    pose.row[3] = T_Vector(c.x, c.y, start.z + 0.5f);
    vrNode* room = FindTreeCollision(driven->item_space, driven->matrix.row[3], pose.row[3]);
    driven->place_at(room ? room : driven->item_space, pose);
    driven->repair(1.0f);
    frame();
    const float v = c.kmh / 3.6f;
    key(platform::vk::up, true);
    for (int f = 0; f < 40; ++f) {
      driven->set_velocity(driven->matrix.row[1] * v);
      frame();
    }
    key(c.key, true);
    float lowest = 1;
    for (int f = 0; f < 150; ++f) {
      // The speed held on the truck's own motion: the box's velocity is its origin's last step,
      // which lags the turn and carries the body's spin, and pressing that back on the truck
      // each frame would hold it to a straight line while it yaws, sliding sideways.
      const float now = carm::len(car->velocity);
      if (now > v) driven->set_velocity(car->velocity * (v / now));
      frame();
      lowest = std::fmin(lowest, car->body_matrix.row[2].z);
    }
    key(c.key, false);
    key(platform::vk::up, false);
    EXPECT_GT(lowest, 0.9f) << "leant over by " << std::acos(lowest) * 57.3f << " degrees";
    EXPECT_EQ(car->parked, 0);
    frames(10);
  }
}

// REPLAY in the town plays the last race's recording. The town goes before the replay's scene
// loads, as unloading a scene empties the name registry: the models the replay's world parts call
// stay named for them. The replay's end brings the town back.
// The night city's gate starts the night race, whose advertising boards all blink: the route's
// material and pictures that carry the boards' name are no boards.
TEST_F(TownPlay, TheNightRoutesTwentyBoardsAllBlink) {
  start();
  frames(5);
  race_to_menu_scene();
  frames(20);
  app->menuScene->on_zone(666, 30);
  frames(3);
  ASSERT_EQ(app->currentApp, app->raceScene);
  ASSERT_EQ(game_settings().raceMode, race_night_city);
  // Beside the boards the registry holds the boards' materials and images under the same prefix.
  int others = 0;
  resolve_reference::Search search;
  for (int more = name_registry().first("reklama", search, 7); more; more = name_registry().next("reklama", search))
    others += search.current->kind != NameKind::node;
  EXPECT_GE(others, 2) << "the route's reklama materials and images";
  _CarReklama* boards = nullptr;
  for (Element* e = app->raceScene->tasks.tasks; e; e = e->next)
    if (auto* b = dynamic_cast<_CarReklama*>(e)) boards = b;
  ASSERT_NE(boards, nullptr);
  ASSERT_EQ(boards->nodes.size(), 20u);
  std::set<std::string> names;
  for (vrNode* n : boards->nodes) {
    ASSERT_EQ(n->nodeType(), NT_CASE) << n->name();
    names.insert(n->name());
  }
  EXPECT_EQ(names.size(), 20u);
  // Every board shows each of its two pictures within two seconds of scene time.
  std::vector<std::set<uint32_t>> shown(20);
  const double until = app->raceScene->absoluteTime + 2.0;
  for (int i = 0; i < 400 && app->raceScene->absoluteTime < until; ++i) {
    frame();
    for (size_t k = 0; k < 20; ++k) shown[k].insert(static_cast<vrNodeCase*>(boards->nodes[k])->selector);
  }
  for (size_t k = 0; k < 20; ++k) EXPECT_EQ(shown[k].size(), 2u) << boards->nodes[k]->name();
}

TEST_F(TownPlay, TheTownsReplayKeepsTheNamesItsScenesPartsCall) {
  install_recording();
  set_recording_player(play_recording_with_panel);
  set_replay_return(replay_to_menu_scene);
  uint8_t colours[256][3];
  std::memcpy(colours, display_device().palette, sizeof colours);
  const double clock = platform::clock_ms();
  game_settings().recording = 1;
  MenuAppl* town = race_then_town(30, 2);  // the recording closes with the race
  ASSERT_EQ(app->currentApp, town);
  ASSERT_TRUE(std::filesystem::exists("tr.tr"));

  town_menu_command(town, town_menu_replay);
  EXPECT_EQ(town->module, nullptr);
  ASSERT_NE(app->replayScene->module, nullptr);
  EXPECT_NE(scene_find("trash_box0200"), nullptr);
  EXPECT_EQ(scene_resolve(), nullptr);
  frames(5);
  replay_panel_command(replay_off);
  frames(2);
  EXPECT_EQ(app->currentApp, town);
  set_recording_player(nullptr);
  set_replay_return(nullptr);
  set_palette_entries(colours, 0, 256);
  platform::set_virtual_clock(clock);
}

// Without a recording REPLAY (chosen in the town's menu with the keys) leaves the player in the
// town, and says why in the game's own picture, in the game's font: no box of the window system
// opens. OK, inside the window, leaves the notice; the town goes on, its menu closed, and takes the
// keys again.
TEST_F(TownPlay, ReplayWithNothingRecordedSaysSoInTheGamesPictureAndTheTownGoesOn) {
  game_settings().recording = 0;
  std::filesystem::remove("tr.tr");
  MenuAppl* town = race_then_town(2, 2);
  ASSERT_EQ(app->currentApp, town);
  ASSERT_FALSE(std::filesystem::exists("tr.tr"));
  SystemBoxes boxes;
  const auto press = [&](int code) {
    key(code, true);
    key(code, false);
    frames(2);
  };
  press(platform::vk::escape);  // the town's menu: MAIN MENU, RESTART, REPLAY, ...
  press(platform::vk::down);
  press(platform::vk::down);
  press(platform::vk::return_);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  const ShownNotice notice = shown_notice();
  ASSERT_TRUE(notice.shown());
  std::string text;
  for (const std::string& line : notice.lines) text += line + " ";
  EXPECT_NE(text.find("RECORD"), std::string::npos) << text;
  EXPECT_TRUE(notice.ok_in(app->xres, app->yres));
  EXPECT_NE(town->module, nullptr);
  leave_notice(notice, LeaveBy::click);
  frames(3);
  EXPECT_FALSE(shown_notice().shown());
  EXPECT_EQ(app->currentApp, town);
  EXPECT_EQ(app->focusShell, town);
  EXPECT_FALSE(town->sceneMenu.menuShell && (town->sceneMenu.menuShell->flags & window_visible));
  // The town takes the keys again: Escape opens its menu.
  press(platform::vk::escape);
  EXPECT_TRUE(town->sceneMenu.menuShell && (town->sceneMenu.menuShell->flags & window_visible));
}

// A recording with nothing to play (a header and its first mark only, or a cut one) is refused
// with its reason, and the player is back in the town.
TEST_F(TownPlay, ReplayOfARecordingWithNothingToPlaySaysWhyAndTheTownStays) {
  install_recording();
  set_recording_player(play_recording_with_panel);
  set_replay_return(replay_to_menu_scene);
  game_settings().recording = 0;
  MenuAppl* town = race_then_town(2, 2);
  ASSERT_EQ(app->currentApp, town);
  const struct {
    const char* what;
    std::string bytes;
    const char* evidence;  // what warn.log's line shows of the file
  } cases[] = {
      {"a header and its first mark", std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0\0\0\0\0\0", 16), "1 whole records"},
      {"a header and a cut mark", std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0\0\0", 13), "0 whole records"},
      {"an empty file", std::string(), "0 bytes"},
      {"eleven bytes", std::string("\x92\x01\0\0\0\xF0\xFF\xFF\0\0\0", 11), "11 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("tr.tr", std::ios::binary) << c.bytes;
    std::filesystem::remove("warn.log");
    SystemBoxes boxes;
    town_menu_command(town, town_menu_replay);
    frames(2);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    // Told in the game's own picture: what is not replayed in the game's language, the reader's reason.
    const ShownNotice notice = shown_notice();
    ASSERT_TRUE(notice.shown());
    ASSERT_EQ(notice.lines.size(), 2u);
    EXPECT_EQ(notice.lines[0].rfind("tr.tr ", 0), 0u) << notice.lines[0];
    EXPECT_EQ(notice.lines[1], recording_fault_text(RecordingFault::too_short, is_english()) + ".");
    // And noted once in warn.log, with what shows it.
    EXPECT_EQ(warnings(), std::string("warning : \"tr.tr\" is not replayed: The recording is too short to play (") +
                              c.evidence + ")\n");
    EXPECT_EQ(replay_panel(), nullptr);
    leave_notice(notice, LeaveBy::click);
    frames(2);
    EXPECT_FALSE(shown_notice().shown());
    EXPECT_EQ(app->currentApp, town);
  }
  std::filesystem::remove("tr.tr");
  set_recording_player(nullptr);
  set_replay_return(nullptr);
}

// The truck rolls on under a settings screen opened from the town's menu; when it reaches a gate
// the screen goes down with the town, whose pictures it draws with, before the race loads.
TEST_F(TownPlay, AGateReachedUnderASettingsScreenClosesTheScreenWithTheTown) {
  MenuAppl* town = race_then_town(2, 2);
  ASSERT_EQ(app->currentApp, town);
  town_menu_command(town, town_menu_controls);
  auto* screen = dynamic_cast<MenuScreen*>(app->focusShell);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->shown());
  town_to_race();  // the race's screens are made anew; the old ones go after the frame
  EXPECT_FALSE(screen->shown());
  frames(2);
}

// The race ends under a settings screen opened from its menu (the server's end of a network race,
// the depot zone): the screen goes with the race's pictures before the town loads.
TEST_F(TownPlay, ARaceLeftUnderASettingsScreenClosesTheScreenWithTheRace) {
  start();
  frames(2);
  _ViewAppl* race = app->raceScene;
  ASSERT_NE(race, nullptr);
  create_game_menus();  // as the race's start makes them
  open_race_screen(119, race);
  auto* screen = dynamic_cast<MenuScreen*>(app->focusShell);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->shown());
  race_to_menu_scene();
  EXPECT_FALSE(screen->shown());
  frames(2);
}

TEST_F(TownPlay, AFinishedRaceSavedFromItsSaveScreenLoadsIntoTheTown) {
  start();
  frames(5);
  current_driver_name() = "TOM";
  std::string error;
  ASSERT_TRUE(create_profile("TOM.pl", nullptr, error)) << error;
  create_game_menus();
  own().flags |= player_finished;
  own().finishTime = 100.0;

  // TO DEPOT after the finish opens the save screen; a name typed into its top entry (slot 9) and
  // Enter settle the race, save it and go on to the town.
  race_menu_command(app->raceScene, race_menu_depot);
  frames(2);
  for (int i = 0; i < 4; ++i) {  // the empty slot's word blanked first (the entry overwrites)
    key(platform::vk::back, true);
    key(platform::vk::back, false);
  }
  for (char c : std::string("RUN")) kbmo_queue_push({int16_t(kbmo_char), 0, 0, int16_t(c)});
  key(platform::vk::return_, true);
  frames(1);
  key(platform::vk::return_, false);
  frames(20);
  ASSERT_EQ(app->currentApp, app->menuScene);
  // What stays of the blanked word is blank: "RUN " under English "none", "RUN" under Russian "нет".
  EXPECT_EQ(profile_slot_name("TOM.pl", 9), is_english() ? "RUN " : "RUN");
  const int32_t settled = own().savedMoney;
  EXPECT_GT(settled, 30000);  // the circuit's bonus for the first place
  const int drivers = current_game()->playerCount;

  // MAIN MENU, then the new-game screen's LOAD of its first row: the saved career in the town.
  menu_scene_to_main_menu();
  frames(2);
  ASSERT_FALSE(current_game());
  ASSERT_TRUE(load_game(9, false));
  frames(20);
  ASSERT_TRUE(current_game());
  EXPECT_EQ(app->currentApp, app->menuScene);
  EXPECT_EQ(current_game()->playerCount, drivers);
  EXPECT_EQ(own().money, settled);
  EXPECT_EQ(own().vehicle, current_viewer()->vehicle);
}

// The save screen shows a slot whose game is damaged as such and saves over it only when SAVE is
// pressed again; a save that fails keeps the screen up (and the saved games as they were).
TEST_F(TownPlay, TheSaveScreenAsksBeforeSavingOverADamagedGameAndSaysWhenASaveFails) {
  start();
  frames(5);
  current_driver_name() = "TOM";
  std::string error;
  ASSERT_TRUE(create_profile("TOM.pl", nullptr, error)) << error;
  save_a_damaged_game("TOM.pl", 9);
  ASSERT_TRUE(profile_slot_damaged("TOM.pl", 9));
  create_game_menus();
  own().flags |= player_finished;
  own().finishTime = 100.0;
  race_menu_command(app->raceScene, race_menu_depot);
  frames(2);
  const auto* saveScreen = app->focusShell;
  auto* screen = dynamic_cast<itParent*>(app->focusShell);
  ASSERT_NE(screen, nullptr);
  std::vector<std::string> shown;
  auto walk = [&](auto& self, itParent* parent) -> void {
    for (itItem* c = parent->children; c; c = c->next()) {
      if (c->is_container()) self(self, static_cast<itParent*>(c));
      else if (auto* e = dynamic_cast<itEdText*>(c)) shown.push_back(e->buffer);
    }
  };
  walk(walk, screen);
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), shown_slot_name(kDamagedSlotName, game_settings().english != 0)), 1) << "a damaged slot shown as none";
  auto enter = [&] {
    key(platform::vk::return_, true);
    frames(1);
    key(platform::vk::return_, false);
    frames(3);
  };
  enter();
  EXPECT_EQ(app->focusShell, saveScreen) << "saved over unasked";
  EXPECT_TRUE(profile_slot_damaged("TOM.pl", 9));
  // A profile that cannot be written: the screen stays, and the file is as it was.
  std::filesystem::rename("TOM.pl", "TOM.keep");
  std::filesystem::create_directory("TOM.pl");
  enter();
  EXPECT_EQ(app->focusShell, saveScreen);
  std::filesystem::remove("TOM.pl");
  std::filesystem::rename("TOM.keep", "TOM.pl");
  EXPECT_TRUE(profile_slot_damaged("TOM.pl", 9));
  enter();
  frames(20);
  ASSERT_EQ(app->currentApp, app->menuScene);
  EXPECT_FALSE(profile_slot_damaged("TOM.pl", 9));
}

// A network town cannot be restarted (its stations share it): its menu puts an overturned truck
// back on the road, for the race's price. A single-play town restarts instead.
TEST_F(TownPlay, ANetworkTownsMenuPutsAnOverturnedTruckBack) {
  start();
  frames(5);
  race_to_menu_scene();
  frames(20);
  MenuAppl* town = app->menuScene;
  ASSERT_EQ(app->currentApp, town);
  auto items = [&] {
    int n = 0;
    auto walk = [&](auto& self, itParent* parent) -> void {
      for (itItem* c = parent->children; c; c = c->next())
        if (c->is_container()) self(self, static_cast<itParent*>(c));
        else ++n;
    };
    if (auto* shell = dynamic_cast<itParent*>(town->sceneMenu.menuViewShell)) walk(walk, shell);
    return n;
  };
  open_town_menu(town);
  const int single = items();
  game_settings().gameKind = game_server;
  open_town_menu(town);
  EXPECT_EQ(items(), single + 1);
  T_Matrix rolled = player()->body_matrix;
  std::swap(rolled.row[0], rolled.row[2]);  // on its side
  player()->body_matrix = rolled;
  const int32_t money = own().money;
  EXPECT_EQ(town_menu_command(town, town_menu_recover), 1);
  EXPECT_GT(player()->body_matrix.row[2].z, 0.99f) << "still on its side";
  EXPECT_EQ(own().money, money - kRecoveryPrice);
  // Its RESTART does what a network game's does: it hides the menu and gives the town back as it
  // stands, with the focus; nothing restarts.
  town->sceneMenu.show_menu();
  ASSERT_TRUE(town->sceneMenu.menuShell->flags & window_visible);
  const T_Vector at = player()->body_matrix.row[3];
  EXPECT_EQ(town_menu_command(town, town_menu_restart), 1);
  EXPECT_FALSE(town->sceneMenu.menuShell->flags & window_visible);
  EXPECT_EQ(app->focusShell, static_cast<vrWindow*>(town));
  EXPECT_EQ(town->restartRequest, 0);
  frames(3);
  EXPECT_EQ(app->currentApp, town);
  EXPECT_LT(std::hypot(player()->body_matrix.row[3].x - at.x, player()->body_matrix.row[3].y - at.y), 1.0f);
  game_settings().gameKind = game_single;
}

// Leaving a race for the menus at 8 bits: the screen shows the front end's palette again, not the
// race's (the root surface alone taking it coloured only screenshots, the window showed the menus
// in the race's colours, or in the startup grey ramp).
TEST_F(TownPlay, LeavingTheRaceShowsTheMenusInTheirOwnPalette) {
  start();
  frames(2);
  ASSERT_EQ(screen_bytes_per_pixel(), 1);
  ASSERT_TRUE(app->loadingModule && !app->loadingModule->palettes.empty());
  const ibPalette& menus = *app->loadingModule->palettes[0];
  const DisplayDevice& screen = display_device();
  ASSERT_NE(std::memcmp(screen.palette, menus.colours, sizeof screen.palette), 0) << "the race shows its own";
  leave_game_display();
  EXPECT_EQ(std::memcmp(screen.palette, menus.colours, sizeof screen.palette), 0);
}

// The clouds a scene's tasks tick.
int clouds_of(const vrApplication* scene) {
  int n = 0;
  for (Element* e = scene->tasks.tasks; e; e = e->next) n += dynamic_cast<TickedCloud*>(e) ? 1 : 0;
  return n;
}

// The town's trucks puff into the town: their clouds take the town's pictures and its tasks tick
// them away (made for the race scene behind it, they found no pictures there, or would have hung
// unticked in the town's air).
TEST_F(TownPlay, TheTownsTrucksPuffCloudsTheTownTicksAway) {
  {  // the exhaust switched on in the options (a new world's truck.ini has no effects)
    std::ifstream in("truck.ini");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    in.close();
    const size_t effects = text.find("[EFFECTS]\n");
    ASSERT_NE(effects, std::string::npos);
    text.insert(effects + 10, "eff=" + std::to_string(eff_exhaust | eff_vapour) + "\n");
    std::ofstream("truck.ini") << text;
  }
  MenuAppl* town = race_then_town(5, 20);
  ASSERT_EQ(app->currentApp, town);
  ASSERT_NE(race_scene(), nullptr);
  std::filesystem::remove("warn.log");
  const int raceClouds = clouds_of(race_scene());
  // Up held from the start until the box takes second gear under the open throttle (a puff), and
  // a few frames more while the clouds drift.
  key(platform::vk::up, true);
  _Car_V* car = current_viewer() && current_viewer()->vehicle ? current_viewer()->vehicle->physics() : nullptr;
  ASSERT_NE(car, nullptr);
  for (int f = 0; f < 600 && car->gear < 3; ++f) frames(1);
  EXPECT_EQ(car->gear, 3) << "the truck took its second gear";
  frames(10);
  key(platform::vk::up, false);
  EXPECT_GT(clouds_of(town), 0);
  EXPECT_EQ(clouds_of(race_scene()), raceClouds);
  std::ifstream warnings("warn.log");
  const std::string text{std::istreambuf_iterator<char>(warnings), {}};
  EXPECT_EQ(text.find("Effect pictures missing"), std::string::npos) << text;
}

// A network client whose driver finished leaves the race without settling it: each of the three
// ways to the town (the depot's zone, the race-over screen's TO DEPOT, the in-race menu's TO
// DEPOT) sends its driver's race record to the server alone, which pays the cargo into the record
// and saves the career, and the town then waits for the server's roster and race settings.
enum class ClientExit { depot_zone, race_over_screen, race_menu };

// The program as a client of a station driven by hand.
class ClientStation : public TownPlay {
 protected:
  void SetUp() override {
    TownPlay::SetUp();
    front_end_hooks().race_quit = race_to_menu_scene;  // the depot's zone asks after the frame
  }
  void TearDown() override {
    host.reset();
    if (app) app->net_stop();
    game_settings().gameKind = game_single;
    TownPlay::TearDown();
  }
  // The race started with its screens, then the game joined to the host as a client.
  void start_client() {
    start();
    frames(5);
    create_game_menus();
    ASSERT_TRUE(current_game());
    // After the start-up, which configures the transport from the game's settings.
    const uint16_t port = net_loopback::free_port();
    platform::net_configure(net_loopback::loopback(port));
    host = std::make_unique<platform::NetStation>(net_loopback::loopback(port));
    ASSERT_NO_FATAL_FAILURE(join(*host));
    game_settings().gameKind = game_client;
  }
  // A client's race (the race's message receivers installed, as the program installs them) begun
  // again with this station's driver in slot 1, as a client's race has it; its driver finished in
  // 80 s when `finished`.
  void start_client_in_slot_one(bool finished) {
    install_recording();
    ASSERT_NO_FATAL_FAILURE(start_client());
    CareerGame& game = *current_game();
    ASSERT_GE(game.playerCount, 2);
    game.ownIndex = 1;
    game.humanCount = 2;
    app->raceScene->restartRequest = 1;
    frames(5);
    ASSERT_NE(own().vehicle, nullptr);
    if (finished) {
      own().flags |= player_finished;
      own().finishTime = 80.0;
    }
  }
  // The game joins a session that a station driven by hand hosts on 127.0.0.1.
  void join(platform::NetStation& station) {
    ASSERT_EQ(station.connect(platform::NetStation::kLocalNetwork, true, 8, "racegroup"), 0);
    app->net_start("truck");
    app->providerIndex = platform::NetStation::kLocalNetwork;
    char text[80] = "";
    app->join_server("bob", text);
    ASSERT_EQ(app->connected, 1);
    packet answer;
    answer.putBytes(901, "\x01\x01" "Boss", 7);
    ASSERT_TRUE(station.send(platform::net_local_player(), answer.data(), answer.byteCount()));
    ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
      app->join_server("bob", text);
      return app->sessionState == vrNetSysAppl::session_joined;
    }));
  }
  // The first race record (952..959) the host receives in `ms`, and its id.
  static bool race_record(platform::NetStation& station, int& id, race_message::RaceRecord& r, double ms = net_loopback::kPatienceMs) {
    return net_loopback::within(ms, [&] {
      platform::SRMIMessage m;
      while (station.receive(m)) {
        if (m.kind != platform::SRMIMessage::data_message) continue;
        packet p;
        p.setData(m.data.data(), size_t(m.length));
        int type = 0, n = 0;
        uint8_t bytes[packet::kSize];
        if (p.first(type) != packet::ok) continue;
        do {
          if (type != packet::kBytes || p.getBytes(id, n, bytes, int(sizeof bytes)) != packet::ok) continue;
          if (id >= race_message::kPlayerRecord && id < race_message::kPlayerRecord + 8)
            return race_message::read_race_record(bytes, size_t(n), r);
        } while (p.next(type) == packet::ok);
      }
      return false;
    });
  }

  // The server's race-over notice for slot 1 and, in the same packet, the roster its town sends
  // with that driver's settled money (98765); frames run until the game takes one of the two.
  void send_notice_and_settled_roster(CareerGame& game) {
    CareerGame settled = game;
    settled.isNew = 0;
    settled.players[1].money = 98765;
    uint8_t roster[kRosterBytes];
    const size_t rosterBytes = settled.write_roster(roster, 0, 2);
    packet notice;
    notice.putBytes(race_message::kRaceOver, "\x01\0\0\0\0", 5);
    notice.putBytes(race_message::kRoster, roster, int(rosterBytes));
    ASSERT_TRUE(host->send(platform::net_local_player(), notice.data(), notice.byteCount()));
    ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
      frame();
      return current_game() && (game.raceOver || own().money == 98765);
    }));
  }

  std::unique_ptr<platform::NetStation> host;
};

class ClientLeaves : public ClientStation, public ::testing::WithParamInterface<ClientExit> {};

TEST_P(ClientLeaves, AFinishedClientSendsItsRecordsAndWaitsForTheServer) {
  ASSERT_NO_FATAL_FAILURE(start_client());
  own().flags |= player_finished;
  own().finishTime = 90.0;
  own().savedMoney = own().reportedMoney = -1;  // not yet reported
  const int32_t money = own().money;
  const uint32_t settledFlags = current_game()->flags;
  switch (GetParam()) {
    case ClientExit::depot_zone: {
      // The zone's event comes inside the race's frame, as the referee hands it on.
      struct DepotZone : Task {
        void run() override { set_sky_visibility_for_view(event_depot, 0); }
      };
      auto* zone = new DepotZone;
      app->raceScene->tasks.add(zone);
      zone->post(0);
      break;
    }
    case ClientExit::race_over_screen: {
      show_race_over();
      auto* screen = dynamic_cast<vrShell*>(app->focusShell);
      ASSERT_NE(screen, nullptr);
      screen->on_event(4);
      break;
    }
    case ClientExit::race_menu:
      race_menu_command(app->raceScene, race_menu_depot);
      break;
  }
  frames(10);
  int id = 0;
  race_message::RaceRecord record;
  ASSERT_TRUE(race_record(*host, id, record));
  EXPECT_EQ(id, race_message::kPlayerRecord + current_game()->ownIndex);
  EXPECT_FLOAT_EQ(record.finishTime, 90.0f);
  EXPECT_EQ(record.money, money);
  EXPECT_EQ(app->currentApp, app->menuScene);
  EXPECT_EQ(current_game()->flags, settledFlags);  // the server settles
  EXPECT_EQ(own().reportedMoney, money);
  EXPECT_EQ(own().savedMoney, money);
  EXPECT_EQ(own().money, money);
  EXPECT_EQ(app->menuScene->net.rosterWait, 1);
  EXPECT_EQ(app->menuScene->net.netWait, 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClientLeaves,
                         ::testing::Values(ClientExit::depot_zone, ClientExit::race_over_screen, ClientExit::race_menu));

// A client whose server has gone (left, or silent past the session's time-out) is told so and taken
// back to the main menu, from its race, from its town and from the screen where it waits for the
// game to begin.
enum class ClientAt { race, town, waiting };
class ServerGone : public ClientStation, public ::testing::WithParamInterface<ClientAt> {
 protected:
  void TearDown() override {
    menu_screens().messMenu = nullptr;
    menu_screens().clntMenu = nullptr;
    ClientStation::TearDown();
  }
};

TEST_P(ServerGone, TheClientIsToldAndTakenBackToTheMainMenu) {
  ASSERT_NO_FATAL_FAILURE(start_client());
  front_end_hooks().server_gone = server_gone_to_main_menu;
  auto* notice = new MessMenu();
  add_screen(notice);
  menu_screens().messMenu = notice;
  ClntMenu* waiting = nullptr;
  if (GetParam() == ClientAt::town) {
    own().flags |= player_finished;
    race_menu_command(app->raceScene, race_menu_depot);
    frames(10);
    ASSERT_EQ(app->currentApp, app->menuScene);
  } else if (GetParam() == ClientAt::waiting) {
    // Joined, waiting for the server's roster: the client screen reads the session.
    hide_window(app->raceScene);
    waiting = new ClntMenu();
    add_screen(waiting);
    menu_screens().clntMenu = waiting;
    waiting->open();
    frames(3);
    ASSERT_TRUE(waiting->joined);
  }
  host->close();
  ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
    frame();
    return !app->netOn;
  })) << "the client is never told that its server has gone";
  EXPECT_TRUE(notice->shown());
  ASSERT_EQ(notice->lines.size(), 2u);
  EXPECT_FALSE(notice->lines[0].empty());
  EXPECT_EQ(app->sessionState, vrNetSysAppl::session_none);
  EXPECT_FALSE(app->raceScene->flags & window_visible);
  EXPECT_FALSE(app->menuScene->flags & window_visible);
  if (waiting) {
    EXPECT_FALSE(waiting->shown());
  }
}

INSTANTIATE_TEST_SUITE_P(Where, ServerGone, ::testing::Values(ClientAt::race, ClientAt::town, ClientAt::waiting));

// A client still in the town on its way to the race when the server starts it (Gray+) leaves for
// the main menu, as the rules have it, and is told why as when the server leaves, in its warn.log too.
TEST_F(ServerGone, AClientOnItsWayWhenTheServerStartsTheRaceIsToldWhy) {
  ASSERT_NO_FATAL_FAILURE(start_client());
  {
    // The hook as the front end's start-up installs it; the rest of what it installs is taken out
    // again (this station plays the town without the front end's screens).
    const FrontEndHooks kept = front_end_hooks();
    const MoviePlayerCalls movies = movie_player_calls();
    install_menus();
    const auto installed = front_end_hooks().town_over_to_main;
    front_end_hooks() = kept;
    front_end_hooks().town_over_to_main = installed;
    movie_player_calls() = movies;
    set_recording_player(nullptr);
    set_replay_return(nullptr);
  }
  auto* notice = new MessMenu();
  add_screen(notice);
  menu_screens().messMenu = notice;
  own().flags |= player_finished;
  race_menu_command(app->raceScene, race_menu_depot);
  frames(10);
  ASSERT_EQ(app->currentApp, app->menuScene);
  // On its way again: the last race settled, the next not reached.
  own().flags &= ~player_finished;
  app->menuScene->net.rosterWait = 0;
  std::filesystem::remove("warn.log");
  packet over;
  over.putBytes(race_message::kRaceOver, "\0\0\0\0\0", 5);
  ASSERT_TRUE(host->send(platform::net_local_player(), over.data(), over.byteCount()));
  ASSERT_TRUE(net_loopback::within(3000, [&] {
    frame();
    return !(app->menuScene->flags & window_visible);
  })) << "the client stays in the town; race over " << current_game()->raceOver << ", in the town "
       << (app->currentApp == app->menuScene);
  EXPECT_TRUE(notice->shown());
  ASSERT_EQ(notice->lines.size(), 2u);
  EXPECT_FALSE(notice->lines[0].empty());
  EXPECT_NE(read_file("warn.log").find("The server started the race before this station reached it"), std::string::npos)
      << read_file("warn.log");
}

// Every way from a recorded race back to the main menu closes its recording there: the last
// race's file stands whole under its own name, and the town's REPLAY in the same session plays
// the race just left (a recording left open is no file yet: REPLAY finds no race, or the one
// recorded before).
// The race is entered as a player enters it: RECORD switched on in the town's menu, the town's
// MAIN MENU, then QUICK RACE; a network client's race is recorded from its start.
enum class RaceLeft { race_menu, finished_through_save_screen, failure_screen, race_over, server_gone };

class RecordedRace : public ClientStation {
 protected:
  void SetUp() override {
    ClientStation::SetUp();
    // The front end's hooks for the ways out of a race, as its start-up installs them.
    FrontEndHooks& hooks = front_end_hooks();
    hooks.open_race_menu = open_race_menu;
    hooks.race_menu_command = race_menu_command;
    hooks.race_over = show_race_over;
    hooks.race_over_to_main = race_over_to_main_menu;
    hooks.server_gone = server_gone_to_main_menu;
    install_recording();
    set_recording_player(play_recording_with_panel);
    set_replay_return(replay_to_menu_scene);
    std::memcpy(colours, display_device().palette, sizeof colours);
    clock = platform::clock_ms();
  }
  void TearDown() override {
    set_recording_player(nullptr);
    set_replay_return(nullptr);
    ClientStation::TearDown();
    menu_screens() = MenuScreens{};  // the screens went with the application's shells
    game_settings().recording = 0;
    set_palette_entries(colours, 0, 256);
    platform::set_virtual_clock(clock);
  }
  // The front end's main menu and its new-game screen.
  void add_front_end_screens() {
    mainMenu = add_screen(new MainMenu());
    menu_screens().mainMenu = mainMenu;
    menu_screens().ldMenu[0] = add_screen(new LdMenu(0));
  }
  void press(int code) {
    key(code, true);
    key(code, false);
    frames(2);
  }
  // The recording of the last race as the file holds it.
  static history::Reader last_race_recording() {
    std::ifstream in("tr.tr", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    history::Reader reader;
    if (bytes.size() >= 4) reader.load(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()));
    return reader;
  }

  // A fresh game's quick race left for its town by TO DEPOT, RECORD switched on in the town's menu;
  // the town, or null (a failure told) when it did not open.
  MenuAppl* town_recording() {
    start();
    frames(5);
    add_front_end_screens();
    MenuAppl* town = app->menuScene;
    race_to_menu_scene();
    frames(5);
    if (!town || app->currentApp != town) {
      ADD_FAILURE() << "the quick race did not lead to the town";
      return nullptr;
    }
    town_menu_command(town, town_menu_record_on);
    return town;
  }
  // Escape, then the item two below where the scene's menu opens, chosen with Return.
  void escape_menu_third_item() {
    press(platform::vk::escape);
    press(platform::vk::down);
    press(platform::vk::down);
    press(platform::vk::return_);
  }
  // From the main menu, the race just left (on `route`, ended at its tick `ticks`) stands whole in
  // "tr.tr", and NEW GAME's town plays it through its menu's REPLAY with `trucks` trucks (0: some).
  void expect_the_towns_replay_plays_it(const std::string& route, uint32_t ticks, int trucks) {
    EXPECT_FALSE(std::filesystem::exists("tr.tr.part"));
    ASSERT_TRUE(std::filesystem::exists("tr.tr"));
    const history::Reader recording = last_race_recording();
    EXPECT_TRUE(recording.has_end());
    EXPECT_FALSE(recording.damaged()) << recording.damage();
    EXPECT_EQ(recording.last_tick(), ticks);
    EXPECT_GT(ticks, 0u);

    // NEW GAME, its NEW: the town; its menu's REPLAY (two below MAIN MENU, where it opens).
    mainMenu->on_event(main_new_game);
    ASSERT_TRUE(menu_screens().ldMenu[0]->shown());
    menu_screens().ldMenu[0]->on_event(new_game_new);
    frames(5);
    MenuAppl* town = app->menuScene;
    ASSERT_EQ(app->currentApp, town);
    SystemBoxes boxes;
    escape_menu_third_item();  // the town's REPLAY
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    const ShownNotice notice = shown_notice();
    std::string told;
    for (const std::string& line : notice.lines) told += line + " ";
    ASSERT_FALSE(notice.shown()) << told;
    ReplayAppl* replay = app->replayScene;
    ASSERT_EQ(app->currentApp, replay);
    ASSERT_NE(replay->module, nullptr);
    EXPECT_EQ(replay->module->name, route);
    frames(10);
    EXPECT_TRUE(replay->replaying());
    EXPECT_GT(replay->frameCounter, 0u);
    auto count_copies = [] {
      int n = 0;
      for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle()) n += v->received != 0;
      return n;
    };
    const int copies = count_copies();
    if (trucks)
      EXPECT_EQ(copies, trucks) << "the replay's trucks are not the race's";
    else
      EXPECT_GT(copies, 0) << "the replay made none of the race's trucks";
    replay_panel_command(replay_off);
    frames(2);
    EXPECT_EQ(app->currentApp, town);
  }

  MainMenu* mainMenu = nullptr;
  uint8_t colours[256][3];
  double clock = 0;
};

class RecordedRaceLeft : public RecordedRace, public ::testing::WithParamInterface<RaceLeft> {};

TEST_P(RecordedRaceLeft, TheTownsReplayPlaysTheRaceJustLeft) {
  const RaceLeft way = GetParam();
  if (way == RaceLeft::server_gone) {
    game_settings().recording = 1;
    ASSERT_NO_FATAL_FAILURE(start_client_in_slot_one(false));
    add_front_end_screens();
  } else {
    MenuAppl* town = town_recording();
    ASSERT_NE(town, nullptr);
    town_menu_command(town, town_menu_main);
    frame();
    ASSERT_TRUE(mainMenu->shown());
    ASSERT_FALSE(std::filesystem::exists("tr.tr")) << "no race was recorded before";
    mainMenu->on_event(main_quick_race);
  }
  frames(30);
  ASSERT_EQ(app->currentApp, app->raceScene);
  ASSERT_TRUE(std::filesystem::exists("tr.tr.part")) << "the race is not being recorded";
  const std::string route = app->raceScene->module ? app->raceScene->module->name : "";

  switch (way) {
    case RaceLeft::race_menu:  // Escape, then the in-race menu's MAIN MENU
      press(platform::vk::escape);
      ASSERT_TRUE(app->raceScene->sceneMenu.menuShell && (app->raceScene->sceneMenu.menuShell->flags & window_visible));
      press(platform::vk::down);
      press(platform::vk::down);
      press(platform::vk::return_);
      break;
    case RaceLeft::finished_through_save_screen: {
      own().flags |= player_finished;
      own().finishTime = 80.0;
      race_menu_command(app->raceScene, race_menu_main);
      frames(1);
      auto* save = dynamic_cast<vrShell*>(app->focusShell);
      ASSERT_NE(save, nullptr);
      ASSERT_EQ(dynamic_cast<_ViewAppl*>(app->focusShell), nullptr) << "the save screen has the focus";
      save->on_event(4);  // EXIT
      break;
    }
    case RaceLeft::failure_screen: {
      app->hideGameWindowRequest = 1;  // the truck left the world
      frames(2);
      auto* screen = dynamic_cast<vrShell*>(app->focusShell);
      ASSERT_NE(screen, nullptr);
      ASSERT_EQ(dynamic_cast<_ViewAppl*>(app->focusShell), nullptr) << "the race-over screen has the focus";
      screen->on_event(2);  // MAIN MENU
      break;
    }
    case RaceLeft::race_over:
      current_game()->raceOver = 1;
      break;
    case RaceLeft::server_gone:
      host->close();
      ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
        frame();
        return !app->netOn;
      })) << "the client is never told that its server has gone";
      break;
  }
  frames(3);
  ASSERT_TRUE(mainMenu->shown());
  ASSERT_FALSE(app->raceScene->flags & window_visible);
  const uint32_t ticks = app->raceScene->frameCounter;  // the race's last, kept once it stopped
  expect_the_towns_replay_plays_it(route, ticks, 0);
}

std::string race_left_name(const ::testing::TestParamInfo<RaceLeft>& info) {
  static const char* const names[] = {"RaceMenu", "FinishedThroughSaveScreen", "FailureScreen", "RaceOver", "ServerGone"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, RecordedRaceLeft,
                         ::testing::Values(RaceLeft::race_menu, RaceLeft::finished_through_save_screen,
                                           RaceLeft::failure_screen, RaceLeft::race_over, RaceLeft::server_gone),
                         race_left_name);

// Every route, alone on the grid and with the world's most rivals: the race entered from the
// town's gate with RECORD on, driven for some seconds (Up held, the world's parts loading and
// dropping as the trucks move), then left by Escape and MAIN MENU; the town's REPLAY plays that
// route with all of its trucks.
struct RouteRivals {
  int32_t raceMode;
  int rivals;
};

class RecordedRouteLeft : public RecordedRace, public ::testing::WithParamInterface<RouteRivals> {};

TEST_P(RecordedRouteLeft, TheTownsReplayPlaysTheRouteJustLeftWithItsTrucks) {
  set_ini_keys({"aicar=" + std::to_string(GetParam().rivals)});  // the career's drivers, as the world sets them
  ASSERT_NE(town_recording(), nullptr);
  game_settings().raceMode = GetParam().raceMode;
  town_to_race();  // as the truck driving into the route's gate does
  frames(30);
  ASSERT_EQ(app->currentApp, app->raceScene);
  ASSERT_TRUE(std::filesystem::exists("tr.tr.part")) << "the race is not being recorded";
  const std::string route = app->raceScene->module ? app->raceScene->module->name : "";
  int trucks = 0;
  for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle()) ++trucks;
  EXPECT_EQ(trucks, GetParam().raceMode == race_trial ? 1 : GetParam().rivals + 1);
  key(platform::vk::up, true);
  frames(400);
  key(platform::vk::up, false);
  escape_menu_third_item();  // the race's MAIN MENU
  frames(3);
  ASSERT_TRUE(mainMenu->shown());
  expect_the_towns_replay_plays_it(route, app->raceScene->frameCounter, trucks);
}

std::vector<RouteRivals> route_rivals() {
  std::vector<RouteRivals> out;
  for (int32_t mode : {race_trial, race_circuit, race_night_city, race_country, race_mountain})
    for (int rivals : {0, 7}) out.push_back({mode, rivals});
  return out;
}

std::string route_rivals_name(const ::testing::TestParamInfo<RouteRivals>& info) {
  static const char* const names[] = {"trial", "circuit", "night", "country", "mountain"};
  return std::string(names[info.param.raceMode - race_trial]) + "_" + std::to_string(info.param.rivals) + "rivals";
}

INSTANTIATE_TEST_SUITE_P(Routes, RecordedRouteLeft, ::testing::ValuesIn(route_rivals()), route_rivals_name);


// A server refuses a join by saying nothing (its game under way, the name taken, the game full).
// The joining screen gives up within 15 s of finding the session, says what may be the reason, and
// OK leads back to the connection screen; the server notes in "warn.log" whom it refused and why,
// and carries on.
class JoinRefused : public TownPlay {
 protected:
  void TearDown() override {
    for (auto* s : stations) s->close();
    stations.clear();
    MenuScreens& screens = menu_screens();
    screens.messMenu = nullptr;
    screens.netMenu = nullptr;
    screens.clntMenu = nullptr;
    screens.servMenu = nullptr;
    front_end_hooks().enter_town = nullptr;
    if (app) {
      app->clockMs = nullptr;
      app->net_stop();
    }
    game_settings().gameKind = game_single;
    TownPlay::TearDown();
  }
  // A station of its own on the loopback session: a joiner (or the host) driven by hand.
  platform::NetStation& station(uint16_t port, bool host) {
    owned.push_back(std::make_unique<platform::NetStation>(net_loopback::loopback(port)));
    stations.push_back(owned.back().get());
    EXPECT_EQ(owned.back()->connect(platform::NetStation::kLocalNetwork, host, 8, "racegroup"), 0);
    return *owned.back();
  }
  // The first 901 answer the station has in `ms` of the game's frames.
  bool answered(platform::NetStation& s, int ms) {
    return net_loopback::within(ms, [&] {
      frame();
      platform::SRMIMessage m;
      while (s.receive(m)) {
        packet p;
        p.setData(m.data.data(), size_t(m.length));
        int type = 0, id = 0, n = 0;
        uint8_t b[packet::kSize];
        if (m.kind == platform::SRMIMessage::data_message && p.first(type) == packet::ok && type == packet::kBytes &&
            p.getBytes(id, n, b, int(sizeof b)) == packet::ok && id == 901) {
          return true;
        }
      }
      return false;
    });
  }
  static void ask_to_join(platform::NetStation& s, const char* name) {
    packet p;
    p.putBytes(902, name, int(std::strlen(name) + 1));
    ASSERT_TRUE(s.send(s.host_id(), p.data(), p.byteCount()));
  }
  double clock = 0;
  std::vector<platform::NetStation*> stations;
  std::vector<std::unique_ptr<platform::NetStation>> owned;
};

TEST_F(JoinRefused, TheJoinerIsToldWhyWithinFifteenSecondsAndIsBackOnTheConnectionScreen) {
  start();
  frames(5);
  hide_window(app->raceScene);
  const uint16_t port = net_loopback::free_port();
  platform::net_configure(net_loopback::loopback(port));
  MenuScreens& screens = menu_screens();
  auto* connection = new NetMenu();
  add_screen(connection);
  screens.netMenu = connection;
  auto* waiting = new ClntMenu();
  add_screen(waiting);
  screens.clntMenu = waiting;
  auto* notice = new MessMenu();  // the last screen, as the front end builds it: drawn over the others
  add_screen(notice);
  screens.messMenu = notice;
  // A host whose game has begun, or that has a driver of this name: it answers nothing.
  platform::NetStation& host = station(port, true);
  app->clockMs = [this] { return clock; };
  app->providerIndex = platform::NetStation::kLocalNetwork;
  game_settings().gameKind = game_client;
  start_network_game();
  ASSERT_TRUE(waiting->shown());
  ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
    frame();
    return app->connected == 1;
  }));
  int asked = 0;
  for (; clock < 15000 && waiting->shown(); clock += 250) {
    frame();
    platform::SRMIMessage m;
    while (host.receive(m)) asked += m.kind == platform::SRMIMessage::data_message;
    // Not before a server could have begun to serve (10 s after its session opened).
    if (clock <= 10000) {
      ASSERT_TRUE(waiting->shown()) << clock;
    }
  }
  EXPECT_GE(asked, 10) << "the joiner asks once a second while it waits";
  EXPECT_FALSE(waiting->shown()) << "the joiner still waits after 15 s";
  EXPECT_EQ(app->netOn, 0);
  ASSERT_TRUE(notice->shown());
  // The notice stands over the connection screen it leads back to, not over a black window: the
  // rows above it show that screen's picture.
  EXPECT_TRUE(connection->shown());
  frame();
  {
    ibSurface* screen = app->rootWindow->surface->surface();
    ASSERT_EQ(screen->bytesPerPixel, 1);
    int black = 0, all = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < screen->width; ++x, ++all) black += screen->page()[size_t(y) * size_t(screen->pitch) + size_t(x)] == 0;
    EXPECT_LT(black, all / 2) << "the notice stands over a black window";
  }
  ASSERT_EQ(notice->lines.size(), 3u);
  EXPECT_NE(notice->lines[2].find(current_driver_name()), std::string::npos) << notice->lines[2];
  notice->on_event(1);  // OK
  EXPECT_FALSE(notice->shown());
  EXPECT_TRUE(connection->shown());
  EXPECT_FALSE(screens.mainMenu && screens.mainMenu->shown());
}

TEST_F(JoinRefused, TheServerNotesATakenNameAndAJoinToAGameUnderWayAndCarriesOn) {
  start();
  frames(5);
  hide_window(app->raceScene);
  front_end_hooks().enter_town = enter_menu_scene;
  const uint16_t port = net_loopback::free_port();
  platform::net_configure(net_loopback::loopback(port));
  std::filesystem::remove("warn.log");
  game_settings().gameKind = game_server;
  game_settings().aicar = 3;
  current_game() = std::make_unique<CareerGame>("game");
  CareerGame& game = *current_game();
  game.setup_new_game("HOST");
  game.isNew = 1;
  MenuScreens& screens = menu_screens();
  auto* serving = new ServMenu();
  add_screen(serving);
  screens.servMenu = serving;
  app->clockMs = [this] { return clock; };
  app->providerIndex = platform::NetStation::kLocalNetwork;
  start_network_game();
  frame();
  clock = 10000;  // no other server heard: this one serves
  frame();
  ASSERT_TRUE(serving->serving);

  platform::NetStation& ann = station(port, false);
  ask_to_join(ann, "ANN");
  EXPECT_TRUE(answered(ann, net_loopback::kPatienceMs));
  // A second driver that kept the same name: no answer, and the server says whom and why.
  platform::NetStation& twin = station(port, false);
  for (int i = 0; i < 3; ++i) ask_to_join(twin, "ANN");
  EXPECT_FALSE(answered(twin, 300));
  EXPECT_NE(warnings().find("refused the join of \"ANN\" (the name is taken)"), std::string::npos) << warnings();
  // A driver of no name, which a hostile peer may send: refused as well, and the lobby lists only ANN.
  platform::NetStation& nameless = station(port, false);
  ask_to_join(nameless, "");
  EXPECT_FALSE(answered(nameless, 300));
  EXPECT_NE(warnings().find("refused the join of \"\" (the name is empty)"), std::string::npos) << warnings();
  EXPECT_EQ(game.playerCount, 2);

  // The game begins; a join asked now is refused and noted once, however often it is asked.
  serving->on_event(net_start);
  frames(3);
  ASSERT_EQ(app->currentApp, app->menuScene);
  platform::NetStation& late = station(port, false);
  for (int i = 0; i < 3; ++i) ask_to_join(late, "LATE");
  EXPECT_FALSE(answered(late, 300));
  const std::string log = warnings();
  const std::string lateLine = "refused the join of \"LATE\" (the game is under way)";
  const size_t at = log.find(lateLine);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("\"LATE\"", at + lateLine.size()), std::string::npos) << log;
  EXPECT_EQ(game.find_player("LATE"), nullptr);
  EXPECT_EQ(app->sessionState, vrNetSysAppl::session_serving);
  frames(5);
  EXPECT_EQ(app->currentApp, app->menuScene);
}

// The server left its race first and counted this client's race over (its record had not come).
// A client whose driver had finished keeps its result, which the server settled by the finish it
// was told: it goes on to its town as its TO DEPOT would, sends no record (it could only reach the
// server's next race) and takes the server's roster, even one that reaches it in its race. A
// client whose driver had not finished is dropped from the game.
class CountedOut : public ClientStation, public ::testing::WithParamInterface<bool> {};

TEST_P(CountedOut, AFinishedClientGoesOnToItsTownWithTheServersSettlement) {
  const bool finished = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_client_in_slot_one(finished));
  CareerGame& game = *current_game();
  if (finished) {
    // The notice as the race's receiver takes it, and in the same frame the truck reaches the
    // depot's zone: its records could only reach the server's next race, so none goes.
    struct NoticeAtTheDepot : Task {
      void run() override {
        const uint8_t over[5] = {1, 0, 0, 0, 0};
        vrSceneAppl* race = game_application()->raceScene;
        EXPECT_EQ(receive_race_record(race, race_message::kRaceOver, over, sizeof over), 1);
        set_sky_visibility_for_view(event_depot, 0);
      }
    };
    auto* depot = new NoticeAtTheDepot;
    app->raceScene->tasks.add(depot);
    depot->post(0);
  }
  // The server's notice, then at once the roster its town sends: both may come in one frame.
  ASSERT_NO_FATAL_FAILURE(send_notice_and_settled_roster(game));
  frames(10);
  if (!finished) {
    EXPECT_EQ(game.raceOver, 1) << "the game ends for the main menu";
    EXPECT_EQ(own().flags & player_dropped, 0);
    return;
  }
  EXPECT_EQ(game.raceOver, 0);
  EXPECT_EQ(app->currentApp, app->menuScene) << "in the town";
  EXPECT_EQ(own().money, 98765) << "the server's settlement of its finish";
  EXPECT_EQ(app->menuScene->net.rosterWait, 0);
  int id = 0;
  race_message::RaceRecord record;
  EXPECT_FALSE(race_record(*host, id, record, 300)) << "no record after the server settled";
  // Its next race counts it in again.
  town_to_race();
  frames(3);
  EXPECT_EQ(own().flags & player_dropped, 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CountedOut, ::testing::Bool());

// The server counted this client out only once the client stood in its town: a client whose
// driver finished sent its records on leaving the race, and the notice says they came too late for
// the settlement, which ranked the finish it was told; it waits on for the server's roster. A
// client that left its race unfinished sent nothing and is out of the game.
class NoticeInTheTown : public ClientStation, public ::testing::WithParamInterface<bool> {};

TEST_P(NoticeInTheTown, AFinishedClientWaitsOnForTheServersRoster) {
  const bool finished = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_client_in_slot_one(finished));
  CareerGame& game = *current_game();
  race_menu_command(app->raceScene, race_menu_depot);
  frames(10);
  ASSERT_EQ(app->currentApp, app->menuScene);
  ASSERT_EQ(app->menuScene->net.rosterWait, finished ? 1 : 0);

  ASSERT_NO_FATAL_FAILURE(send_notice_and_settled_roster(game));
  frames(5);
  if (!finished) {
    EXPECT_EQ(game.raceOver, 1) << "the game ends for the main menu";
    return;
  }
  EXPECT_EQ(game.raceOver, 0);
  EXPECT_EQ(app->currentApp, app->menuScene) << "still in the town";
  EXPECT_EQ(app->menuScene->net.rosterWait, 0) << "the roster taken";
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoticeInTheTown, ::testing::Bool());

// A network race driven to its end with the program as the server and a second station driven
// by hand as its client (slot 1), which takes a roster only once it has left its race (the race
// scene takes none). When the client's driver finishes and leaves first, its record reaches the
// server's race, the server settles with it when its driver leaves, and the roster its town then
// sends gives the waiting client the server's settled careers. When the server's driver leaves
// first, the client, which has not reported, is ranked behind the finishers, dropped and told
// that its race is over, and what it sends later changes nothing settled.
class ServerSettles : public TownPlay, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TownPlay::SetUp();
    front_end_hooks().race_quit = race_to_menu_scene;
  }
  void TearDown() override {
    client.reset();
    if (app) app->net_stop();
    game_settings().gameKind = game_single;
    TownPlay::TearDown();
  }
  // The program serves a session that the hand-driven station joins as station 1, player 1 (or
  // as the game's own answer to joins gives it).
  void serve(bool gameAnswers = false) {
    install_recording();  // the race's message receivers, as the program installs them
    const uint16_t port = net_loopback::free_port();
    platform::net_configure(net_loopback::loopback(port));
    app->net_start("truck");
    app->clockMs = [this] { return clock; };
    ASSERT_EQ(app->wait_for_players(0), 1);
    clock = 10000;
    app->wait_for_players(0);
    ASSERT_EQ(app->sessionState, vrNetSysAppl::session_serving);
    app->joinCallback = [](const char*, int) { return 1; };
    if (gameAnswers) take_joins_and_departures(*app);
    client = std::make_unique<platform::NetStation>(net_loopback::loopback(port));
    ASSERT_EQ(client->connect(platform::NetStation::kHostAddress, false, 8, "racegroup"), 0);
    send(902, {'A', 'N', 'N', 0});
    ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
      app->serve_joins("HOST");
      return app->stationCount == 2;
    }));
  }
  void send(int id, const std::vector<uint8_t>& bytes) {
    packet p;
    p.putBytes(id, bytes.data(), int(bytes.size()));
    client->send(0, p.data(), size_t(p.byteCount()));
  }
  // Frames of the program while the client reads what reaches it: in its town it answers the
  // server's waiting call once and takes the rosters; in its race it takes none.
  void play(int n) {
    for (int i = 0; i < n; ++i) {
      frame();
      platform::SRMIMessage m;
      while (client->receive(m)) {
        if (m.kind != platform::SRMIMessage::data_message) continue;
        packet p;
        p.setData(m.data.data(), size_t(m.length));
        int type = 0, id = 0, length = 0;
        uint8_t bytes[packet::kSize];
        for (int r = p.first(type); r == packet::ok; r = p.next(type)) {
          if (type != packet::kBytes || p.getBytes(id, length, bytes, int(sizeof bytes)) != packet::ok) continue;
          if (id == race_message::kRoster && clientInTown && clientGame.set_from_message(bytes, size_t(length), 1))
            ++rostersTaken;
          if (id == race_message::kRaceOver && length >= 1) raceOverFor.insert(bytes[0]);
          if (id == race_message::kSettings && length >= 2) settingsTold.push_back(bytes[1]);
          if (id == race_message::kReady && length >= 2 && bytes[1] == 0 && clientInTown && !answered) {
            send(race_message::kReady, race_message::write_ready(1, 0, 0));
            answered = true;
          }
        }
      }
    }
  }
  // The client's driver finishes, tells everybody, sends its record to the server and goes to
  // its town.
  void client_finishes() {
    std::vector<uint8_t> finish(5, 0);
    finish[0] = 1;
    put_le_float(&finish[1], 80.0f);
    send(race_message::kFinish, finish);
    race_message::RaceRecord r;
    r.finishTime = 80.0f;
    r.money = clientMoney;
    send(race_message::kPlayerRecord + 1, race_message::write_race_record(r));
    clientInTown = true;
  }
  // The race started and served, its slot 1 the client's driver, in the race on its own station.
  void start_serving() {
    start();
    frames(5);
    create_game_menus();
    ASSERT_TRUE(current_game());
    ASSERT_NO_FATAL_FAILURE(serve());
    CareerGame& game = *current_game();
    ASSERT_GE(game.playerCount, 2);
    game_settings().gameKind = game_server;
    game.isNew = 0;
    game.humanCount = 2;
    std::strcpy(game.players[1].name, "ANN");
    game.players[1].flags &= uint8_t(~player_in_race);
    game.players[1].vehicle = nullptr;
    game.players[1].money = clientMoney;
    clientGame.humanCount = 2;
    clientGame.ownIndex = 1;
  }
  // The server's driver finishes and takes the race-over screen's TO DEPOT.
  void server_finishes() {
    own().flags |= player_finished;
    own().finishTime = 90.0;
    show_race_over();
    auto* screen = dynamic_cast<vrShell*>(app->focusShell);
    ASSERT_NE(screen, nullptr);
    screen->on_event(4);
  }

  double clock = 0;
  std::unique_ptr<platform::NetStation> client;
  CareerGame clientGame{"client"};
  bool clientInTown = false, answered = false;
  int rostersTaken = 0;
  std::set<int> raceOverFor;
  std::vector<int> settingsTold;  // byte 1 of each race settings message
  int32_t settledMoney = 0;  // the slots of the race-over notices
  int32_t clientMoney = 4321;
};

TEST_P(ServerSettles, BothStationsEndWithTheServersSettlement) {
  const bool clientFirst = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_serving());
  CareerGame& game = *current_game();

  if (clientFirst) {
    client_finishes();
    ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
      play(1);
      return (game.players[1].flags & player_record_received) != 0;
    }));
    ASSERT_NO_FATAL_FAILURE(server_finishes());
    play(100);
  } else {
    ASSERT_NO_FATAL_FAILURE(server_finishes());
    play(40);
    EXPECT_EQ(raceOverFor.count(1), 1u) << "the client is told its race is over";
    EXPECT_NE(game.players[1].flags & player_dropped, 0);
    settledMoney = game.players[1].money;
    client_finishes();  // too late
    play(100);
  }
  ASSERT_EQ(app->currentApp, app->menuScene);
  EXPECT_NE(game.flags & 1u, 0u) << "settled";
  if (!clientFirst) {
    EXPECT_GT(game.players[1].place, game.players[0].place) << "ranked behind the server's driver";
    EXPECT_EQ(game.players[1].money, settledMoney) << "its late record changes nothing settled";
    EXPECT_EQ(rostersTaken, 0);
    return;
  }
  EXPECT_EQ(raceOverFor.count(1), 0u);
  EXPECT_EQ(app->menuScene->town.waitingForResults, 0) << "the client answered the server's call";
  ASSERT_GE(rostersTaken, 1);
  // The client finished first and was paid for its place.
  EXPECT_EQ(game.players[1].place, 0);
  EXPECT_GT(game.players[1].money, clientMoney);
  // Both stations' careers agree: every driver's money, truck and upgrades.
  ASSERT_EQ(clientGame.playerCount, game.playerCount);
  for (int i = 0; i < game.playerCount; ++i) {
    EXPECT_EQ(clientGame.players[i].money, game.players[i].money) << i;
    EXPECT_EQ(clientGame.players[i].truck, game.players[i].truck) << i;
    EXPECT_EQ(clientGame.players[i].upgrades, game.players[i].upgrades) << i;
  }

  // The next race from a gate whose setting is not the last race's: the client is told the setting
  // the server's own race has (once the last race's went out, and the stations raced apart: rain
  // on one, a clear night on the other).
  const int32_t next = game_settings().weather ? 0 : 1;
  app->menuScene->set_mode_setting(race_night_city, next);
  app->menuScene->on_zone(666, 30);
  EXPECT_EQ(game_settings().weather, next);
  play(3);
  ASSERT_EQ(settingsTold.size(), 1u);
  EXPECT_EQ(settingsTold[0], next);
}

INSTANTIATE_TEST_SUITE_P(Orders, ServerSettles, ::testing::Bool());

// The server's race stands still behind its race-over screen: a finished client's record that
// comes meanwhile still counts when the server takes TO DEPOT, instead of the client being counted
// out and dropped.
class RecordBehindTheScreen : public ServerSettles {};

TEST_P(RecordBehindTheScreen, CountsInTheServersSettlement) {
  ASSERT_NO_FATAL_FAILURE(start_serving());
  CareerGame& game = *current_game();
  own().flags |= player_finished;
  own().finishTime = 90.0;
  show_race_over();
  auto* screen = dynamic_cast<vrShell*>(app->focusShell);
  ASSERT_NE(screen, nullptr);
  client_finishes();
  play(30);  // the race is hidden: nothing takes the client's messages yet
  screen->on_event(4);
  play(5);
  ASSERT_EQ(app->currentApp, app->menuScene);
  EXPECT_EQ(game.players[1].flags & player_dropped, 0);
  EXPECT_EQ(raceOverFor.count(1), 0u) << "not told its race is over";
  EXPECT_EQ(game.players[1].place, 0) << "its 80 s beat the server's 90 s";
}

INSTANTIATE_TEST_SUITE_P(Server, RecordBehindTheScreen, ::testing::Values(true));

// A client that leaves the server's game (its program killed, or a player that joined and went):
// the server goes on without it. Before the game begins its join is undone; once begun it is out of
// the game, and the server's race and town wait for it no more.
class ClientGone : public ServerSettles {
 protected:
  // The game's answers to joins and departures, as the network game's start installs them; joins
  // end when the game begins (its START).
  void take_departures() {
    take_joins_and_departures(*app);
    app->joinCallback = nullptr;
  }
};

TEST_F(ClientGone, BeforeTheGameBeginsItsJoinIsUndone) {
  start();
  frames(5);
  create_game_menus();
  game_settings().gameKind = game_server;
  game_settings().aicar = 3;
  current_game() = std::make_unique<CareerGame>();
  current_game()->setup_new_game("HOST");
  ASSERT_NO_FATAL_FAILURE(serve(true));
  CareerGame& game = *current_game();
  ASSERT_EQ(game.humanCount, 2);
  ASSERT_STREQ(game.players[1].name, "ANN");
  client->close();
  ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
    app->serve_joins("HOST");
    return app->stationCount == 1;
  })) << "the server still counts a station that has left";
  EXPECT_EQ(game.humanCount, 1);
  EXPECT_EQ(game.playerCount, 1);
  EXPECT_FALSE(game.players[1].used());
}

TEST_F(ClientGone, FromTheRaceTheServerFinishesAlone) {
  ASSERT_NO_FATAL_FAILURE(start_serving());
  take_departures();
  CareerGame& game = *current_game();
  client->close();
  ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
    frame();
    return (game.players[1].flags & player_dropped) != 0;
  }));
  EXPECT_EQ(game.players[1].flags & player_network, 0);
  EXPECT_EQ(app->stationCount, 2) << "a begun game's stations keep their numbers";
  ASSERT_NO_FATAL_FAILURE(server_finishes());
  frames(40);
  ASSERT_EQ(app->currentApp, app->menuScene);
  EXPECT_EQ(app->menuScene->town.waitingForResults, 0);
}

TEST_F(ClientGone, FromTheTownTheServersGatesOpen) {
  ASSERT_NO_FATAL_FAILURE(start_serving());
  take_departures();
  CareerGame& game = *current_game();
  client_finishes();
  ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
    play(1);
    return (game.players[1].flags & player_record_received) != 0;
  }));
  ASSERT_NO_FATAL_FAILURE(server_finishes());
  frames(40);  // the client never answers the town's call
  ASSERT_EQ(app->currentApp, app->menuScene);
  ASSERT_EQ(app->menuScene->town.waitingForResults, 1);
  client->close();
  ASSERT_TRUE(net_loopback::within(net_loopback::kPatienceMs, [&] {
    frame();
    return app->menuScene->town.waitingForResults == 0;
  })) << "the town waits for a client that has gone";
  EXPECT_NE(game.players[1].flags & player_dropped, 0);
  // A gate starts the next race.
  ASSERT_EQ(app->menuScene->gatePending, 0);
  app->menuScene->on_zone(666, 30);
  EXPECT_EQ(app->menuScene->gatePending, 1);
  EXPECT_EQ(game_settings().raceMode, race_night_city);
}

// The game's race-over word (the server's notice, or the ending shown) leaves whichever of the
// race and the town is shown for the main menu, once; a race screen open over the race closes
// (it stood, with the focus, over the main menu).
int g_raceLeft = 0, g_townLeft = 0;

class RaceOverWord : public TownPlay, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TownPlay::SetUp();
    g_raceLeft = g_townLeft = 0;
    FrontEndHooks& hooks = front_end_hooks();
    hooks.race_over_to_main = [] {
      ++g_raceLeft;
      race_over_to_main_menu();
    };
    hooks.town_over_to_main = [] {
      ++g_townLeft;
      menu_scene_to_main_menu();
    };
  }
};

TEST_P(RaceOverWord, TheShownSceneIsLeftForTheMainMenuOnce) {
  const bool inTown = GetParam();
  start();
  frames(5);
  ASSERT_TRUE(current_game());
  if (inTown) {
    race_to_menu_scene();
    frames(5);
    ASSERT_EQ(app->currentApp, app->menuScene);
  }
  vrSceneAppl* shown = inTown ? static_cast<vrSceneAppl*>(app->menuScene) : app->raceScene;
  ASSERT_TRUE(shown->flags & window_visible);
  // In the race, the race-over screen is open over it (the notice comes at any time).
  vrWindow* screen = nullptr;
  if (!inTown) {
    create_game_menus();
    show_race_over();
    screen = app->focusShell;
    ASSERT_NE(screen, nullptr);
  }
  current_game()->raceOver = 1;
  frames(3);
  EXPECT_EQ(g_raceLeft, inTown ? 0 : 1);
  EXPECT_EQ(g_townLeft, inTown ? 1 : 0);
  EXPECT_FALSE(shown->flags & window_visible);
  if (screen) {
    EXPECT_FALSE(screen->flags & window_visible);
    EXPECT_NE(app->focusShell, screen);
  }
  if (current_game()) {
    EXPECT_EQ(current_game()->raceOver, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RaceOverWord, ::testing::Bool());

}  // namespace
