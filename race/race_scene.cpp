// The race scene: its load, restart, set-up of the race, input routing and received records.
#include "race/race_scene.h"

#include <algorithm>
#include <new>

#include "collision/contact_queries.h"
#include "collision/moving_box.h"
#include "engine/application.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/input.h"
#include "engine/name_registry.h"
#include "engine/widgets/widget_item.h"
#include "physics/car_v.h"
#include "physics/tech_data.h"
#include "platform/keys.h"
#include "race/cockpit/cab_channel.h"
#include "race/game_appl.h"
#include "race/front_end.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/participants.h"
#include "vehicle/vehicle.h"
#include "race/race_hooks.h"
#include "race/career/career.h"
#include "race/referee.h"
#include "race/sounds/race_sounds.h"
#include "race/race_truck.h"
#include "race/race_world.h"
#include "race/net/remote_objects.h"
#include "race/start_grid.h"
#include "race/trash_box_maker.h"
#include "race/cameras/tv_camera.h"
#include "race/cockpit/viewer.h"
#include "display/device.h"
#include "scene/formats/readers.h"
#include "scene/module.h"
#include "scene/node.h"

namespace {

namespace vk = platform::vk;

KeyInputScreen input_screen(const vrApplication& app) {
  KeyInputScreen s;
  s.width = app.width();
  s.height = app.height();
  s.sensitivity = game_settings().sens;
  return s;
}

}  // namespace

_ViewAppl*& race_scene() {
  static _ViewAppl* scene = nullptr;
  return scene;
}

void set_route_intensity(vrSceneAppl* scene, int32_t raceMode) {
  if (!scene) return;
  const GameSettings& s = game_settings();
  const bool deviceTrial = s.hardware && raceMode == race_trial;
  if (s.night || deviceTrial) {
    scene->renderOptions |= appl_intensity;
    *render_options_word() |= appl_intensity;
    // The monitor's picture takes this environment with it as its director starts.
    scene->env.ambient = deviceTrial ? 0.6 : 0.1;
  } else {
    scene->renderOptions &= ~uint32_t(appl_intensity);
    *render_options_word() &= ~uint32_t(appl_intensity);
  }
}

ibRect race_first_rect(int width, int height) {
  ibRect r;
  r.x0 = 0;
  r.x1 = width;
  if (height >= 480) {
    r.y0 = 90;
    r.y1 = 390;
  } else {
    r.y0 = std::max((480 - height) / 2, 0);
    r.y1 = std::min(r.y0 + 300, height);
  }
  return r;
}

itRect race_restart_rect(int width, int height) {
  itRect r;
  r.x0 = 0;
  r.y0 = std::min(40, std::max(height - 1, 0));
  r.x1 = std::min(640, width);
  r.y1 = std::min(300, height);
  return r;
}

_ViewAppl::_ViewAppl(const ibRect& rect) : MPAppl(rect) {}

_ViewAppl::~_ViewAppl() {
  release_tv_camera(this);
  release_cab_channel(this);
  if (race_scene() == this) race_scene() = nullptr;
}

void _ViewAppl::create_viewer() {
  LoadRaceSounds();
  const int mode = game_settings().raceMode;
  if (race_truck_maker().load_models)
    race_truck_maker().load_models(kTruckIdBase, mode == race_trial || mode == race_circuit ? "TECH%d" : "TECH%dL");
  bind_cab_channel(this);
  MPAppl::create_viewer();
}

void _ViewAppl::stop() {
  MPAppl::stop();
  if (race_world_calls().free_environment) race_world_calls().free_environment();
  current_viewer() = nullptr;
  race_vehicles().clear();
  // The cab of the race's truck is not the next scene's.
  if (_CabChan* cab = cab_channel()) cab->release_scene_nodes();
}

vrNode* _ViewAppl::room_at(const T_Matrix& pose) const {
  if (!gridRoom) return nullptr;
  vrNode* room = FindTreeCollision(gridRoom, gridPose.row[3], pose.row[3]);
  return room ? room : gridRoom;
}

namespace {

// The mask of that name and the `after` masks that follow it in the scene module's table, or
// false when the table lacks them.
bool cab_mask_run(const vrSceneAppl& scene, const std::string& name, int after, ibMask** out) {
  const auto* first = static_cast<const ibMask*>(findMask(name.c_str()));
  if (!first || !scene.module) return false;
  const auto& masks = scene.module->masks;
  for (size_t i = 0; i + size_t(after) < masks.size(); ++i)
    if (masks[i].get() == first) {
      for (int k = 0; k <= after; ++k) out[k] = masks[i + size_t(k)].get();
      return true;
    }
  return false;
}

// The software cab's glass in rain or at night, over the picture set of the display's depth; none
// with the hardware device (its cab has a windscreen of its own) or without the pictures.
std::unique_ptr<GlassOverlay> make_cab_glass(const vrSceneAppl& scene, const GameSettings& s) {
  const bool night = s.night || s.raceMode == race_night_city;
  if (s.hardware || !(s.weather || night)) return nullptr;
  static const char* const kFolders[3] = {"msk\\", "m15\\", "m16\\"};
  const std::string folder = kFolders[std::clamp(get_mask_set() - 1, 0, 2)];
  auto glass = std::make_unique<GlassOverlay>();
  if (!cab_mask_run(scene, folder + "drop7.msk", 1, glass->drops)) return nullptr;
  // The light on the glass by night is the moon's soft glow, not the sun's flare.
  glass->glare = static_cast<ibMask*>(findMask((folder + "moon_01.msk").c_str()));
  glass->rain = static_cast<ibMask*>(findMask("msk\\rain.msk"));
  return glass;
}

}  // namespace

void _ViewAppl::start_tasks() {
  // The module's windscreen lines draw on the cab's glass: it is there before they start.
  glassOverlay = make_cab_glass(*this, game_settings());
  NetAppl::start_tasks();
  GameSettings& s = game_settings();

  // The start pose: the scene viewer's room and the camera.
  gridRoom = viewer_room();
  camera_matrix(gridPose);
  StartGrid& grid = start_grid();
  grid.init(kGridStaggered, gridPose, 24.0f, 6.0f);
  T_Matrix pose;
  grid.place(pose, s.playerSlot);

  // The player's truck.
  auto* car = new (std::nothrow) _Car_V(room_at(pose), pose, usable_truck_model(s.truckChoice));
  CheckMemory(car);
  RaceTruck* truck = race_truck_maker().make_player(this, car, truck_render_mode());
  CheckMemory(truck);
  if (!truck->task()->manager) tasks.add(truck->task());
  if (s.raceMode == race_night_city) truck->set_lamp(0, 1), truck->set_lamp(1, 1);
  if (s.weather) truck->set_lamp(0, 1), truck->set_lamp(1, 1), truck->set_lamp(2, 1);
  truck->task()->post_restart(1);

  // Trash boxes: each station makes its share of the animated objects, the others receive them.
  make_station_trash_boxes(this);

  // The viewer.
  vrNetSysAppl* sys = game_application();
  auto* viewer = new (std::nothrow) _Viewer(kViewerPriority, this, sys);
  CheckMemory(viewer);
  current_viewer() = viewer;
  viewer->flags &= uint8_t(~(viewer_debug_lines | viewer_gauges));
  viewer->flags |= viewer_gauges;
  tasks.add(viewer);
  viewer->flags |= viewer_race_input | viewer_debug_font;
  viewer->post_restart(0);
  viewer->load_panel_masks();
  viewer->attach_vehicle(truck);

  // The start light; without one nothing holds the truck.
  Task* light = nullptr;
  RaceWorldCalls& world = race_world_calls();
  if ((s.gameKind == game_single || s.gameKind == game_server) && world.make_traffic_light)
    light = world.make_traffic_light(this);
  // A client's light is the server's, whose copy comes with the server's announcement: until it
  // turns green the client's trucks stand.
  const bool lightComes = s.gameKind == game_client && world.make_traffic_light_copy;
  if (light) {
    viewer->trafficLight = light;
    if (!light->manager) tasks.add(light);
    if (world.set_light_starts_race) world.set_light_starts_race(light, 1, 1);
    if (s.gameKind == game_single && world.reset_light_phases) world.reset_light_phases(light);
  } else if (!lightComes) {
    truck->set_start_permission(1);
  }

  setup_racers();
  // Each truck's box stands where its model stood it on the grid, on its springs. Left at the slot's
  // pose, a quarter metre higher, the first frame took the gap for a fall within that frame, at the
  // gap over the frame's length: 13 m/s down in a 20 ms frame, 50 m/s in a window's 5 ms one, and
  // the kerb under a rival at the grid's edge threw it onto its roof before the green.
  for (int i = 0; i < race_vehicles().count; ++i)
    if (auto* truck = dynamic_cast<_Vehicle*>(race_vehicles().list[i]->task())) truck->stand_box_on_model();
  if (!light && !lightComes) {
    for (int i = 1; i < race_vehicles().count; ++i) race_vehicles().list[i]->set_start_permission(1);
    if (CareerGame* game = current_game().get()) game->mark_race_start();
  }
  if (race_hooks().race_built) race_hooks().race_built(this);
}

void _ViewAppl::restart() {
  if (race_hooks().race_restarting) race_hooks().race_restarting(this);
  if (race_truck_maker().reset_all) race_truck_maker().reset_all();
  race_vehicles().clear();
  if (CareerGame* game = current_game().get()) game->forget_vehicles();
  current_viewer() = nullptr;
  setRect(race_restart_rect(width(), height()));
  if (__CarvSysAppl* app = game_application()) app->fixedClock = 0.0;
  race_sounds().cabFlags[0] = race_sounds().cabFlags[1] = 0;
  MPAppl::restart();
  if (race_hooks().start_director) race_hooks().start_director(this);
  start_referee(this);
  leaveMenuRequest = 0;
  if (vrSysAppl* sys = sys_appl()) sys->set_cursor(width() / 2, height() / 2);
  KeyStateReset(key_state());
  if (__CarvSysAppl* app = game_application()) app->clear_joystick_latches();
}

void _ViewAppl::on_input(KBMOQueueEntry& m) { scene_game_input(*this, m); }

void scene_game_input(MPAppl& scene, KBMOQueueEntry& m) {
  middle_button_as_escape(m);
  if (m.message == kbmo_key_down) {
    if (m.key == vk::pause) {
      scene.MPAppl::on_input(m);
      return;
    }
    if (m.key == vk::escape) {
      for (int32_t& w : game_settings().overlayWords) w = 0;
      scene.MPAppl::on_input(m);
      return;
    }
    if (m.key == vk::f1 + 4 || m.key == vk::f1 + 5 || m.key == vk::f1 + 6) {
      if (car_settings.f5f6f7) scene.MPAppl::on_input(m);
      GameInputMessage(key_state(), m, input_screen(scene));
      return;
    }
  }
  GameInputMessage(key_state(), m, input_screen(scene));
}

void _ViewAppl::render_foreground() {
  net_tick();
  // The copies of other stations' boxes and trucks take what the tick brought: velocities, and a
  // new room after a contact moved them.
  for (_MovingBox* box = _MovingBox::first_box(); box; box = box->next_box())
    if (box->net_slave) box->refresh_placement();
  MPAppl::render_foreground();
  if (_Viewer* viewer = current_viewer(); viewer && viewer->scene == this) viewer->draw_panel();
  if (race_hooks().draw_panel) race_hooks().draw_panel(this);
  if (race_hooks().draw_overlay) race_hooks().draw_overlay(this);
}

bool _ViewAppl::write_screenshot(FILE* file) { return write_window_screenshot(*this, file); }

bool write_window_screenshot(MPAppl& scene, FILE* file) {
  vrSysAppl* sys = sys_appl();
  ibSurface* s = sys && sys->rootWindow && sys->rootWindow->surface ? sys->rootWindow->surface->surface() : nullptr;
  // In the colours the screen shows: the window's surface keeps the module's palette, while the
  // screen shows the working one, with this frame's lightning, fade or the sun's flash.
  return s ? tga_write(*s, file, display_device().palette) == 1 : scene.MPAppl::write_screenshot(file);
}

int _ViewAppl::receive_message(int id, const uint8_t* data, size_t length) {
  if (MPAppl::receive_message(id, data, length)) return 1;
  for (auto handler : race_hooks().message_handlers)
    if (handler && handler(this, id, data, length)) return 1;
  return 0;
}

Task* _ViewAppl::make_remote_object(const Announcement& a) {
  if (Task* made = MPAppl::make_remote_object(a)) return made;
  return ::make_remote_object(RemoteScene{this, true, false}, a);
}

Task* _ViewAppl::make_remote_trash(const Announcement& a) {
  if (Task* made = MPAppl::make_remote_trash(a)) return made;
  return ::make_remote_trash(RemoteScene{this, true, false}, a);
}

void _ViewAppl::open_menu() {
  if (front_end_hooks().open_race_menu)
    front_end_hooks().open_race_menu(this);
  else
    MPAppl::open_menu();
}

int _ViewAppl::on_menu_command(int code) {
  if (front_end_hooks().race_menu_command) return front_end_hooks().race_menu_command(this, code);
  return MPAppl::on_menu_command(code);
}
