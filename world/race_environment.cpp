// The race world's environment and its scene events.
#include "world/race_environment.h"

#include <algorithm>

#include "engine/name_registry.h"
#include "race/career/career.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/cockpit/mess.h"
#include "race/cockpit/overlay.h"
#include "race/referee.h"
#include "race/net/race_records.h"
#include "race/race_scene.h"
#include "race/cameras/tv_camera.h"
#include "display/palette.h"
#include "scene/module.h"
#include "scene/node.h"
#include "scene/overlay.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_nodes.h"
#include "world/animated/world_objects.h"
#include "world/effects/boards_river.h"
#include "world/effects/car_wiper.h"
#include "world/effects/effect_lookup.h"
#include "world/effects/flashes.h"
#include "world/effects/glare.h"
#include "world/effects/glare_nodes.h"
#include "world/effects/shadow_set.h"
#include "world/effects/tyre_tracks.h"
#include "world/trees/tree_generator.h"

namespace {

constexpr double kDayViewDistance = 1000.0, kNightViewDistance = 300.0, kMonitorDayViewDistance = 200.0;
constexpr double kRainFogNear = 40.0, kRainFogFar = 300.0;

void select_case(const char* name, int index) {
  if (vrNode* node = effect_node(name)) set_case_child(node, index);
}

// Every case node of the name, not only the first: a world may show its words on many boards.
void select_every_case(const char* name, int index) {
  resolve_reference::Search search;
  auto& registry = name_registry();
  for (int more = registry.first(name, search, -1, NameKind::node); more; more = registry.next(name, search))
    if (auto* node = static_cast<vrNode*>(search.current->object)) set_case_child(node, index);
}

// A cluster's deferred pictures paged in (shown).
void load_cluster(void* cluster) {
  if (auto* item = static_cast<OverlayItem*>(cluster)) item->load();
}

void hide_node(const char* name) {
  if (vrNode* node = effect_node(name)) node->flags |= 1;
}

bool race_is_current() {
  __CarvSysAppl* app = game_application();
  return race_scene() && (!app || app->currentApp == race_scene());
}

// The race scene's menu closes before the scene is left.
void close_race_menu() {
  if (_ViewAppl* race = race_scene()) hide_window(race->sceneMenu.menuShell);
}

}  // namespace

void environment_mode_row(int32_t mode, EnvironmentRow& row) {
  switch (mode) {
    case race_trial:
    case race_circuit: row = {80, 90, 0.15, 20}; break;
    case race_night_city: row = {0, 90, 0.15, 0}; break;
    case race_country: row = {40, 100, 0.5, 10}; break;
    case race_mountain: row = {200, 90, 0.15, 50}; break;
    case 406:
      row.percentage = 90;
      row.factor = 0.15;
      break;
    default: break;
  }
}

bool pass_checkpoint(CareerPlayer& own, int32_t value) {
  if ((own.flags & player_finished) || value != own.lastCheckpoint + 1) return false;
  own.lastCheckpoint = value;
  race_environment().lastCheckpoint = value;
  last_checkpoint_global() = value;
  if (Mess* m = race_messages()) m->post(kCheckpointMessage, value);
  return true;
}

namespace {

// The palette the scene's first frame hands its surface (the module's current one).
const ibPalette* first_frame_palette(const vrSceneAppl* scene) {
  const vrModule* module = scene ? scene->module : nullptr;
  if (!module || module->currentPalette < 0 || size_t(module->currentPalette) >= module->palettes.size()) return nullptr;
  return module->palettes[size_t(module->currentPalette)].get();
}

}  // namespace

RaceEnvironment& race_environment() {
  static RaceEnvironment environment;
  return environment;
}

void setup_race_environment(vrSceneAppl* scene) {
  RaceEnvironment& e = race_environment();
  const GameSettings& s = game_settings();
  e = RaceEnvironment{};
  e.scene = scene;
  if (scene && scene->surface) init_hud_colours(scene->surface->surface(), first_frame_palette(scene));
  e.lastCheckpoint = 0;
  e.skyClusters[0] = findCluster("sky_dn1_cl");
  e.skyClusters[1] = findCluster("sky_dn2_cl");
  e.pictureSet = get_mask_set() - 1;
  const bool night = s.night || s.raceMode == race_night_city;
  const bool rain = s.weather != 0;
  environment_mode_row(s.raceMode, e.row);

  // Glare and rain on the glass are objects of their own; what set-up does to the route's nodes
  // for them is done here.
  const bool glareMode = s.raceMode != race_country && s.raceMode != race_mountain && s.raceMode != 406;
  // The device draws the glare with the route's nodes whatever the hardware flag says: the front
  // end leaves the flag off (no acceleration chosen in the options, the demonstration, the replay
  // of a race driven so) while the program still draws through the device it was started with,
  // and the nodes are shown only while the source stands in the view, where the 2D flare row
  // shows whenever the view is near it.
  const bool glareNodes = s.hardware || effect_drawn_by_device(scene);
  if (glareMode && rain && glareNodes) {
    hide_node(night ? "moon_g0" : "sun_g0");
    hide_node(night ? "moon_g1" : "sun_g1");
  }
  // The glare over the 2D view, or with the route's scene nodes in hardware rendering.
  if (glareMode && !rain && !glareNodes && scene) {
    e.glare = night ? create_moon(scene) : create_sun(scene, (s.eff & eff_blinding) != 0);
    if (e.glare) e.glare->post_restart(1);
  }
  // A scene without the glare's nodes (the town's) gets none: the class refuses missing nodes.
  if (glareMode && !rain && glareNodes && scene && effect_node(night ? "moon_s0" : "sun_s0")) {
    if (night)
      e.glare3d = new _CarMoon2(scene);
    else
      e.glare3d = new _CarSun2(scene, (s.eff & eff_blinding) != 0);
    e.glare3d->post_restart(1);
  }
  // The shadow set: slots for the trucks' shadow models with hardware rendering; in software the
  // make shadow keys draw them.
  if (vrNode* space = effect_node("ShadowSpace")) {
    delete shadow_system();
    shadow_system() = new ShadowSystem(space, 1.0, 1.0, s.hardware ? 100 : 0);
    // The device draws each truck's shadow from its own slot.
    if (s.hardware)
      for (_Vehicle* v = _Vehicle::first(); v; v = v->next_vehicle()) v->set_shadow();
  }
  delete trace_system();
  trace_system() = new traceSystem();
  // Four slots for each driver's truck.
  trace_system()->init(4 * kCareerSlots, s.hardware ? "trace" : "shadow", scene);
  // Rain on the glass: the 2D glass over the software view, the 3D cab's textured windscreen with
  // the hardware device.
  // The one the scene's "drops" line made over its glass overlay, when it has one, is the race's.
  if (scene) {
    e.wiper = scene_glass_wiper(scene);
    if (!e.wiper) {
      e.wiper = s.hardware ? static_cast<_Wipers*>(new CarWiper2(scene)) : create_car_wiper(scene);
      e.wiper->post_restart(1);
    }
    e.wiper->flags = 0;
  }
  // Lightning strikes in rain when the effects allow it.
  if (rain && scene && (s.eff & eff_lightning)) {
    auto* thunders = new _Thunders(scene, "flash", "thunderSound", 60.0, 0.2);
    thunders->post_restart(1);
  }

  // The monitor's picture sees less far than the window by day: a 160-pixel picture of the world
  // beyond shows little, and drawing it costs as much as the window's.
  tv_camera().viewDistance = night ? kNightViewDistance : kMonitorDayViewDistance;
  tv_camera().skyCase = 1;
  tv_camera().weatherFlags = 0;
  if (scene) {
    const double distance = night ? kNightViewDistance : kDayViewDistance;
    scene->env.farRange = distance * scene->env.nearDist;
    // The rain's fog closes in on every room: each room's own environment node would otherwise
    // set the route's far fog again.
    scene->env.weatherFog = rain;
    if (rain) {
      scene->env.background = -1;
      scene->env.fogStart = kRainFogNear;
      scene->env.fogEnd = kRainFogFar;
    } else {
      scene->env.background = 0;
    }
  }
  // The device's pictures of the weather: the rain's, or the backdrop and the first sky.
  if (s.hardware) {
    if (rain) {
      load_cluster(findCluster("rain_cl"));
    } else {
      load_cluster(findCluster("fon_cl"));
      load_cluster(e.skyClusters[0]);
    }
  }
  if (s.raceMode == race_circuit && (night || rain)) {
    select_case("BridgeShadow21Key", 1);
    select_case("BridgeShadow27Key", 1);
  }
  if (scene && s.raceMode == race_night_city) (new _CarReklama(scene, "reklama", 20))->post_restart(1);
  // Nothing else would post the river's first run: it is started like the boards.
  if (scene && s.raceMode == race_mountain) {
    e.river = new River(scene);
    e.river->post_restart(1);
  }
  // The route's fires, turning and cruising objects.
  if (scene) make_world_objects(scene);
  select_every_case("english", is_english() ? 1 : 0);
}

void apply_display_options(uint32_t eff) {
  RaceEnvironment& e = race_environment();
  const bool rain = game_settings().weather != 0;
  if (rain) eff &= ~uint32_t(eff_blinding);
  if (!rain) eff &= ~uint32_t(eff_drops);
  e.exhaustSmoke = (eff & eff_exhaust) ? 1 : 0;
  e.exhaustVapour = (eff & eff_vapour) ? 1 : 0;
  e.vehicleOption = (eff & eff_vehicle_option) ? 1 : 0;
  e.shadows = (eff & eff_shadows) ? 1 : 0;
  e.drops = (eff & eff_drops) ? 1 : 0;
  e.blinding = (eff & eff_blinding) ? 1 : 0;
  e.tyreMarks = (eff & eff_tyre_marks) ? 1 : 0;
  if (e.wiper) {
    constexpr uint8_t kShown = _Wipers::kRaining | _Wipers::kRainShown;
    e.wiper->flags = e.drops ? uint8_t(e.wiper->flags | kShown) : uint8_t(e.wiper->flags & ~kShown);
  }
  if (auto* sun = dynamic_cast<_CarSun*>(e.glare)) {
    if (e.blinding)
      sun->flags |= _LightOnGlass::kPaletteFlash;
    else
      sun->flags &= ~_LightOnGlass::kPaletteFlash;
  }
  if (auto* sun = dynamic_cast<_CarSun2*>(e.glare3d)) {
    constexpr int32_t kBlinding = 0x08;
    sun->flags = e.blinding ? (sun->flags | kBlinding) : (sun->flags & ~kBlinding);
  }
  for (int model = 0; shadow_key_name(model); ++model) select_case(shadow_key_name(model), e.shadows);
  if (ShadowSystem* set = shadow_system()) set->show(e.shadows);
  if (traceSystem* tracks = trace_system()) tracks->set_off(!e.tyreMarks);
}

void renew_shadows(Task* truck) {
  const GameSettings& s = game_settings();
  vrNode* space = effect_node("ShadowSpace");
  if (!space) return;
  delete shadow_system();
  shadow_system() = new ShadowSystem(space, 1.0, 1.0, s.hardware ? 100 : 0);
  if (auto* v = dynamic_cast<_Vehicle*>(truck)) v->set_shadow();
  shadow_system()->show(race_environment().shadows);
}

void free_environment() {
  delete trace_system();
  trace_system() = nullptr;
  delete shadow_system();
  shadow_system() = nullptr;
  forget_tree_materials();
  RaceEnvironment& e = race_environment();
  e.skyClusters[0] = e.skyClusters[1] = nullptr;
  e.exhaustSmoke = e.exhaustVapour = 0;
  e.river = nullptr;
  e.glare = nullptr;
  e.wiper = nullptr;
  e.glare3d = nullptr;
  e.scene = nullptr;
  // The rain's picture belongs to the route's resources.
  tv_camera().rainMask = nullptr;
  tv_camera().weatherFlags = 0;
}

void switch_sky(vrSceneAppl* scene, int32_t value) {
  if (!scene) return;
  const GameSettings& s = game_settings();
  TV_Camera& tv = tv_camera();
  if (s.weather) {
    scene->env.background = -1;
    tv.skyCase = -1;
    return;
  }
  scene->env.background = value == 0 ? 0 : (s.hardware ? 1 : 4);
  tv.skyCase = value == 0 ? (s.hardware ? 0 : 1) : (s.hardware ? 1 : 5);
  if (auto* sky = static_cast<OverlayItem*>(race_environment().skyClusters[value == 0 ? 0 : 1])) sky->load();
}

int set_sky_visibility_for_view(int32_t code, int32_t value) {
  if (!race_is_current()) return 0;
  const GameSettings& s = game_settings();
  _ViewAppl* race = race_scene();
  __CarvSysAppl* app = game_application();
  CareerPlayer* own = own_career_player();
  const bool finished = driver_finished(own);
  switch (code) {
    case event_moon_azimuth:
      if (auto* moon = dynamic_cast<_CarMoon*>(race_environment().glare); moon && !s.weather) {
        moon->set_direction(value * 3.1415926 / 180.0, 0.0, _LightOnGlass::kKeepElevation);
        moon->flags &= ~_LightOnGlass::kDisabled;
      }
      if (auto* moon = dynamic_cast<_CarMoon2*>(race_environment().glare3d); moon && !s.weather) {
        moon->set_direction(value * 3.1415926 / 180.0, 0.0, _LightOnGlass2::kKeepElevation);
        moon->flags &= ~_LightOnGlass2::kDisabled;
      }
      return 1;
    case event_hide_sun:
      if (_Wipers* wiper = race_environment().wiper) wiper->flags &= ~_Wipers::kRaining;
      if (auto* sun = dynamic_cast<_CarSun*>(race_environment().glare)) sun->flags |= _LightOnGlass::kRowHidden;
      if (auto* sun = dynamic_cast<_CarSun2*>(race_environment().glare3d)) sun->flags |= _LightOnGlass2::kSecondHidden;
      return 1;
    case event_sky:
      switch_sky(race, value);
      return 0;
    case event_checkpoint:
      // Passed backwards, a checkpoint is not passed: a lap is driven forwards.
      if (own && travels_along_route(own->vehicle)) pass_checkpoint(*own, value);
      return 0;
    case event_depot:
      // An unfinished race, or a client's finished one (settled by its server), ends for the
      // town; a finished race settled here asks for its save screen.
      if (send_records_and_wait_for_server() || !finished) {
        close_race_menu();
        race->quitRequest = 1;
      } else if (app) {
        app->saveGameRequest[s.gameKind == game_server ? 1 : 0] = 1;
      }
      return 0;
    case event_leave_world:
      close_race_menu();
      if (app) app->hideGameWindowRequest = 1;
      return 0;
    default:
      return 0;
  }
}
