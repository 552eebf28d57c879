// The race's rain on the glass and its wipers.
#include "world/effects/car_wiper.h"

#include <vector>

#include "engine/name_registry.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "race/race_scene.h"
#include "race/replay_scene.h"
#include "race/scene_apps.h"
#include "race/cameras/tv_camera.h"
#include "race/cockpit/viewer.h"
#include "scene/node.h"
#include "sound/sound_interface.h"
#include "world/effects/effect_lookup.h"
#include "world/effects/glare.h"
#include "scene/scene_appl.h"
#include "scene/glass_overlay.h"

namespace {

constexpr int kWipersAction = 33;
constexpr int kWipersRecord = 964;

void set_hidden(vrNode* node, bool hidden) {
    if (!node) return;
    if (hidden)
        node->flags |= NODE_HIDDEN;
    else
        node->flags &= ~uint32_t(NODE_HIDDEN);
}

// What the race decides before either glass steps: what shows by weather, options and view, the
// blades shown in the cab view only, the wipers key and the replay's switch, and the finished pass.
void car_wiper_decide(_Wipers& glass, SoundVoice* wipersSound, int32_t& wipersOff) {
  const GameSettings& settings = game_settings();
  __CarvSysAppl* app = game_application();
  vrApplication* current = app ? app->currentApp : nullptr;
  // The cab view: the camera in the cab; the inner view: looking ahead from it. The 2D glass
  // lies over the view only when both hold.
  const _Viewer* viewer = current_viewer();
  const bool outside = !viewer || viewer->cameraMode != camera_cab;
  const bool aside = !viewer || viewer->lookDir != 0;
  bool cabView = !outside, innerView = !aside;
  if (!settings.hardware) cabView = innerView = !outside && !aside;

  uint8_t& flags = glass.flags;
  const bool drops = (settings.eff & eff_drops) != 0;
  const bool menuScene = app && current && app->menuScene && current == app->menuScene;
  if (settings.weather && !menuScene) {
    if (cabView && drops)
      flags |= _Wipers::kRainShown;
    else
      flags &= ~_Wipers::kRainShown;
    if ((cabView && innerView) || !drops)
      flags &= ~_Wipers::kFallingRain;
    else
      flags |= _Wipers::kFallingRain;
  } else {
    flags &= ~(_Wipers::kRainShown | _Wipers::kFallingRain);
  }
  set_hidden(glass.wiper, !cabView);
  set_hidden(glass.wiper1, !cabView);

  _ViewAppl* race = race_scene();
  if (key_state().action(kWipersAction)) {
    wipersOff = !wipersOff;
    if (race && current == race && settings.stationIndex == 0)
      race->send_bytes(kWipersRecord, std::vector<uint8_t>{uint8_t(wipersOff)});
  }
  if (app && app->replayScene && current == app->replayScene) wipersOff = app->replayScene->started;

  if (glass.passDone) {
    if (wipersOff) {
      flags &= ~_Wipers::kWipersOn;
    } else {
      flags |= _Wipers::kWipersOn;
      if (cabView && wipersSound) sound_play_once(wipersSound, 1.0f, 1.0f);
    }
    glass.passDone = 0;
  }
}

}  // namespace

CarWiper::CarWiper(vrApplication* scene, ibMask** pictures, ibMask* rainPicture_)
    : CarWiper(scene, 50.0, pictures, rainPicture_, effect_node("Wiper"), effect_node("WiperSpace")) {}

CarWiper::CarWiper(vrApplication* scene, double rate, ibMask** pictures, ibMask* rainPicture_, vrNode* wiper_,
                   vrNode* wiperSpace_)
    : _Drops(scene, rate, scene, pictures, wiper_, wiperSpace_, 0, 0, rainPicture_, effect_node("Wiper1"),
             effect_node("Wiper1Space")) {
    flags |= kRaining | kWipersOn | kRainShown;
    wipersSound = effect_sound("wipersSound");
    // The scenes of 16 and 32 bits serve the device too: its falling-rain node stays hidden here,
    // where the rain picture falls over the view instead.
    set_hidden(effect_node("RainNode"), true);
}

void CarWiper::run() {
  car_wiper_decide(*this, wipersSound, wipersOff);
  _Drops::run();
  flags |= kRaining;
  tv_camera().weatherFlags = flags;
}

CarWiper2::CarWiper2(vrApplication* scene)
    : _Drops2(scene, effect_node("RainNode"), effect_node("GlassKey"), "glass", effect_node("Wiper"),
              effect_node("WiperSpace"), effect_node("Wiper1"), effect_node("Wiper1Space")) {
  flags |= kRaining | kWipersOn | kRainShown;
  wipersSound = effect_sound("wipersSound");
}

void CarWiper2::run() {
  car_wiper_decide(*this, wipersSound, wipersOff);
  _Drops2::run();
  flags |= kRaining;
  tv_camera().weatherFlags = flags;
}

CarWiper* create_car_wiper(vrApplication* scene) {
    ibMask* pictures[2] = {};
    if (!effect_picture_run(scene, "drop7.msk", 1, pictures)) pictures[0] = pictures[1] = nullptr;
    // The TV monitor lays the falling rain's streaks over its own software picture.
    tv_camera().rainMask = effect_mask("msk\\rainm.msk");
    return new CarWiper(scene, pictures, effect_mask("msk\\rain.msk"));
}

_Wipers* scene_glass_wiper(vrApplication* scene) {
  if (!scene) return nullptr;
  for (Element* e = scene->tasks.tasks; e; e = e->next)
    if (auto* wiper = dynamic_cast<CarWiper*>(e)) return wiper;
  return nullptr;
}

namespace {

// The race's rain on the glass, over the overlay's pictures.
Task* make_glass_drops(vrSceneAppl& scene, double rate, vrNode* wiper, vrNode* wiperSpace) {
  const GlassOverlay* glass = scene.glassOverlay.get();
  if (!glass || rate <= 0.0) return nullptr;
  ibMask* pictures[2] = {glass->drops[0], glass->drops[1]};
  tv_camera().rainMask = effect_mask("msk\\rainm.msk");
  return new CarWiper(&scene, rate, pictures, glass->rain, wiper, wiperSpace);
}

// Light on the glass: the overlay's picture a sixteenth of a half turn to the left of north, on
// the horizon, drawn in coverage, with no flare row (the overlay has one picture).
Task* make_glass_light(vrSceneAppl& scene) {
  const GlassOverlay* glass = scene.glassOverlay.get();
  if (!glass || !glass->glare) return nullptr;
  ibMask* pictures[4] = {glass->glare, nullptr, nullptr, nullptr};
  return new _LightOnGlass(&scene, 3.1415926 / 16.0, 0.0, pictures, 255, _LightOnGlass::kCoverage);
}

}  // namespace

void install_glass_effects() {
  GlassEffectMakers& makers = glass_effect_makers();
  makers.drops = make_glass_drops;
  makers.light = make_glass_light;
}
