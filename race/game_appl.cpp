// The game's application object: start-up, frames and menu requests.
#include "race/game_appl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "display/draw2d.h"
#include "display/image.h"
#include "display/palette.h"
#include "display/surface.h"
#include "engine/diagnostics.h"
#include "engine/widgets/dialog.h"
#include "engine/frame_timing.h"
#include "engine/joystick.h"
#include "engine/name_registry.h"
#include "engine/widgets/widget_item.h"
#include "physics/tech_data.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "race/career/career.h"
#include "race/front_end.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/cockpit/key_state.h"
#include "race/race_hooks.h"
#include "race/race_scene.h"
#include "race/race_world.h"
#include "race/scene_apps.h"
#include "race/cockpit/viewer.h"
#include "scene/module.h"
#include "scene/module_loading.h"

namespace {

__CarvSysAppl* g_application = nullptr;

// Colours of the loading bar's frame and bar, and of the blanking box (palette entries).
constexpr uint32_t kBarFrameColour = 7, kBarColour = 5, kBlankColour = 0;


template <class T, class... Args>
T* make_or_die(Args&&... args) {
  T* made = new (std::nothrow) T(std::forward<Args>(args)...);
  CheckMemory(made);
  return made;
}

itVisuals solid(uint32_t colour) {
  itVisuals v;
  v.colour = v.light = v.dark = colour;
  return v;
}

}  // namespace

__CarvSysAppl* game_application() { return g_application; }

FrontEndHooks& front_end_hooks() {
  static FrontEndHooks hooks;
  return hooks;
}

const char* first_race_scene(int cres) { return cres == 1 ? "circ.b3d" : "circ2.b3d"; }

LoadingBar loading_bar(int height, int k) {
  const int filled = std::min(k + 1, 19);
  return LoadingBar{200, height - 76, 440, height - 62, 204, height - 72, 204 + 232 * filled / 19, height - 66};
}

__CarvSysAppl::__CarvSysAppl() : vrNetSysAppl("truck.ini") { g_application = this; }

__CarvSysAppl::~__CarvSysAppl() {
  delete_shells();
  if (g_application == this) g_application = nullptr;
}

// The environment's shadow set hangs calls in the shown scene's nodes: it goes before the scenes
// do, whether the program ends from a race's frame, from main or from this destructor. Once the
// scenes are gone it is not touched again: at static destruction what it refers to may be gone.
void __CarvSysAppl::delete_shells() {
  if (rootWindow && race_world_calls().free_environment) race_world_calls().free_environment();
  vrSysAppl::delete_shells();
}

void __CarvSysAppl::startup_hook(int, char**) {
  // The game's configuration and the trucks' technical data.
  LoadGameConfig();
  KeyState& keys = key_state();
  keys.joystickEnabled = car_settings.joystick;
  load_game_settings(game_settings(), iniPath.c_str(), cres, (displayFlags & display_direct3d) != 0,
                     russian == 0);

  const ibRect first = race_first_rect(xres, yres);
  if (keys.joystickEnabled && joy_open() != 0) keys.joystickEnabled = 0;

  raceScene = make_or_die<_ViewAppl>(first);
  race_scene() = raceScene;
  set_application(raceScene);
  InitDegreeTable(raceScene);
  replayScene = make_or_die<ReplayAppl>();
  set_application(replayScene);
  menuScene = make_or_die<MenuAppl>();
  set_application(menuScene);
  for (vrWindow* scene : {static_cast<vrWindow*>(raceScene), static_cast<vrWindow*>(replayScene),
                          static_cast<vrWindow*>(menuScene)})
    hide_window(scene);

  // The loading pictures.
  if (!platform::file_exists("load.res")) FatalError("LOAD.RES not found");
  loadingModule = load_resources_only(".\\", "load.res");
  if (!loadingModule) FatalError("LOAD.RES not found");
  loadingPictures[0] = static_cast<ibImage*>(findTexture("screen1.txr"));
  loadingPictures[1] = static_cast<ibImage*>(findTexture("screen2.txr"));
  // A description read to its end can still lack what the front end needs: without the palette
  // every 8-bit screen is black and nothing tells the player why.
  const bool hasPalette = !loadingModule->palettes.empty() && loadingModule->palettes[0];
  if (!hasPalette || !loadingPictures[0] || !loadingPictures[1])
    FatalError("LOAD.RES holds no palette or loading pictures");
  show_loading_palette();

  for (vrSceneAppl* scene : {static_cast<vrSceneAppl*>(raceScene), static_cast<vrSceneAppl*>(replayScene),
                             static_cast<vrSceneAppl*>(menuScene)})
    scene->progressCallback = loading_progress;
  loadingPhase = loadingCounter = 1;

  // The front end's main menu; without one the game starts straight into a race.
  if (front_end_hooks().build)
    front_end_hooks().build();
  else
    start_first_race();
  // The game keeps the mode it chose: a window the player makes larger or smaller shows the same
  // frame scaled by the platform, rather than asking every screen for a size it was not drawn for.
  options |= option_fixed_size;
}

void __CarvSysAppl::show_loading_palette() {
  if (!loadingModule || loadingModule->palettes.empty() || !loadingModule->palettes[0]) return;
  ibPalette* palette = loadingModule->palettes[0].get();
  if (rootWindow && rootWindow->surface && rootWindow->surface->surface())
    rootWindow->surface->surface()->set_palette(palette);
  select_palette(*palette);
}

namespace {

// The routes a first race can be started on, by the folder names of the world.
struct FirstRoute {
  const char* folder;
  RaceMode mode;
  const char* scene8;  // the 8-bit software renderer's scene
  const char* scene;
};
constexpr FirstRoute kFirstRoutes[] = {
    {"trial", race_trial, "trial.b3d", "trial2.b3d"},   {"circuit", race_circuit, "circ.b3d", "circ2.b3d"},
    {"night", race_night_city, "night.b3d", "night2.b3d"}, {"count", race_country, "count.b3d", "count2.b3d"},
    {"mount", race_mountain, "mount.b3d", "mount2.b3d"},
};

}  // namespace

void __CarvSysAppl::start_first_race() {
  const std::string routeName = firstRaceRoute.empty() ? "circuit" : firstRaceRoute;
  const FirstRoute* first = nullptr;
  for (const FirstRoute& r : kFirstRoutes)
    if (routeName == r.folder) first = &r;
  if (!first) FatalErrorf("No route \"%s\" to start on (trial, circuit, night, count or mount)", routeName.c_str());
  GameSettings& s = game_settings();
  s.raceMode = first->mode;
  s.weather = 0;
  s.night = first->mode == race_night_city ? 1 : 0;
  s.gameKind = game_single;
  s.truckChoice = 0;
  // The rivals the grid has room for: seven besides the player; the trial ground is driven alone.
  s.computerRacers = first->mode == race_trial ? 0 : std::clamp(s.aicar, 0, kCareerSlots - 1);
  s.playerSlot = std::max(s.computerRacers - 2, 0);
  if (!firstRaceRecording.empty()) {
    s.recording = 1;
    replayScene->recording = firstRaceRecording.c_str();
    s.playerSlot = s.computerRacers;
  }
  auto game = std::unique_ptr<CareerGame>(new (std::nothrow) CareerGame("game"));
  CheckMemory(game.get());
  game->setup_new_game(s.lastp.c_str());
  current_game() = std::move(game);

  const std::string folder = std::string(first->folder) + "\\";
  const char* scene = first->mode == race_circuit ? first_race_scene(cres) : cres == 1 ? first->scene8 : first->scene;
  const std::string route = folder + scene;
  if (!platform::file_exists(route.c_str()))
    FatalErrorf("The route's scene file \"%s\" is not found: the game runs in the folder of its world",
                route.c_str());
  // The night's lamps light the scene as they do in a race entered from the menus.
  set_route_intensity(raceScene, first->mode);
  raceScene->load_scene(folder.c_str(), scene, 0);
  raceScene->open_menu();  // Escape shows RESTART and QUIT
  // Shown and current (it is in the shell list already).
  focusShell = currentApp = raceScene;
  raceScene->flags |= window_visible | window_drawn;
  raceScene->create_viewer();
}

int loading_step(int32_t& phase, int32_t& counter) {
  if (phase != 1 || counter == 0) return -1;
  int k = 2 * counter;
  if (k > 19) {
    k = 19;
    counter = -1;
    phase = 0;
  }
  ++counter;
  return k;
}

const ibImage* __CarvSysAppl::fitted_loading_picture(int width, int height) {
  ibImage* source = loadingPictures[0];
  if (!source || width <= 0 || height <= 0) return source;
  if (!(source->flags & kImageLoaded)) source->load_deferred();
  const int bytes = source->bytesPerPixel;
  if (!source->pixels || source->width <= 0 || source->height <= 0 || bytes <= 0) return source;
  if (source->width == width && source->height == height) return source;
  ibImage* fitted = loadingPictureFitted.get();
  if (fitted && fitted->width == width && fitted->height == height && fitted->bytesPerPixel == bytes &&
      fitted->format == source->format)
    return fitted;
  // Nearest pixels, stretched to both sides: the picture is drawn for 320 x 200 and the windows
  // are of other sizes and shapes.
  auto made = std::make_unique<ibImage>(width, height, bytes);
  if (!made->pixels) return source;
  made->format = source->format;
  made->maxLevel = 0;  // a picture for 2D blits, not a texture with levels
  made->flags = kImageLoaded | (source->flags & kImageColourKey);
  if (source->palette) made->palette->copy_colours(*source->palette);
  const size_t from = size_t(source->width) * size_t(bytes), to = size_t(width) * size_t(bytes);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source->pixels + from * size_t(int64_t(y) * source->height / height);
    uint8_t* out = made->pixels + to * size_t(y);
    for (int x = 0; x < width; ++x)
      std::memcpy(out + size_t(x) * size_t(bytes), row + size_t(int64_t(x) * source->width / width) * size_t(bytes),
                  size_t(bytes));
  }
  loadingPictureFitted = std::move(made);
  return loadingPictureFitted.get();
}

void __CarvSysAppl::loading_progress() {
  __CarvSysAppl* app = g_application;
  if (!app) return;
  vrWindowSurface* root = app->rootWindow ? app->rootWindow->surface.get() : nullptr;
  ibSurface* surface = root ? root->surface() : nullptr;
  if (!surface) return;
  const int k = loading_step(app->loadingPhase, app->loadingCounter);
  if (k < 0) return;
  // The picture covers the whole window: drawn at its own size in a corner, the rest would show
  // whatever the window held before (the last screen, or nothing ever drawn).
  if (const ibImage* picture = app->fitted_loading_picture(surface->width, surface->height))
    draw_image(surface, 0, 0, picture);
  const LoadingBar bar = loading_bar(app->yres, k);
  draw_visual_box(surface, itRect{bar.frameX0, bar.frameY0, bar.frameX1, bar.frameY1}, kStyleFill,
                  solid(kBarFrameColour));
  draw_visual_box(surface, itRect{bar.barX0, bar.barY0, bar.barX1, bar.barY1}, kStyleFill, solid(kBarColour));
  root->present();
}

void __CarvSysAppl::step() {
  // The engine's step: the frame, the window's fixed size, and, until the menus take it, the
  // current scene's quit request (QUIT, the depot) ending the program.
  vrSysAppl::step();
  FrontEndHooks& front = front_end_hooks();
  if (raceQuitPending) {
    raceQuitPending = 0;
    if (front.race_quit) front.race_quit();
  }
  if (raceSavePending) {
    const int mode = raceSavePending - 1;
    raceSavePending = 0;
    if (front.race_save) front.race_save(mode);
  }
  if (raceOverPending) {
    raceOverPending = 0;
    if (front.race_over) front.race_over();
  }
  if (menuScenePending) {
    menuScenePending = 0;
    if (front.enter_town) front.enter_town();
  }
  if (menuScene && menuScene->gatePending) {
    menuScene->gatePending = 0;
    if (front.town_race) front.town_race();
  }
  leave_finished_game();
  if (serverGone && netOn && sessionState == session_joined) {
    serverGone = 0;
    if (front.server_gone) front.server_gone();
  }
  if (openGameMenuRequest) openGameMenuRequest = 0;  // the in-race menu comes with the menus
  if (raceScene && raceScene->leaveMenuRequest) raceScene->leaveMenuRequest = 0;
}

void __CarvSysAppl::leave_finished_game() {
  CareerGame* game = current_game().get();
  if (!game || !game->raceOver || !currentApp) return;
  FrontEndHooks& front = front_end_hooks();
  void (*leave)() = nullptr;
  if (raceScene && currentApp == raceScene) {
    hide_window(raceScene->sceneMenu.menuShell);
    leave = front.race_over_to_main;
  } else if (menuScene && currentApp == menuScene) {
    leave = front.town_over_to_main;
  }
  // Taken once: the scene stays the current one after it is left, and the word would leave it
  // again at every frame.
  if (!leave) return;
  game->raceOver = 0;
  leave();
}

void __CarvSysAppl::frame_hook() {
  if (raceScene) {
    if (raceScene->fixedFrameTime)
      fixedClock += raceScene->fixedFrameTime / 1000.0;
    else
      fixedClock = raceScene->absoluteTime;
  }
  if (_Viewer* viewer = current_viewer()) viewer->control();
}

// The front end closes the movie and goes on.
void __CarvSysAppl::movie_hook() {
  if (front_end_hooks().movie_end) front_end_hooks().movie_end();
}

void __CarvSysAppl::show_fps() {
  vrSysAppl::show_fps();
  if (paused && race_hooks().draw_pause_banner) race_hooks().draw_pause_banner();
  if (current_viewer() && currentApp && currentApp->tasks.tick < 2 && rootWindow && rootWindow->surface &&
      rootWindow->surface->surface())
    draw_visual_box(rootWindow->surface->surface(), itRect{0, 0, xres - 1, yres - 1}, kStyleFill, solid(kBlankColour));
  KeyStateEndFrame(key_state());
  if (key_state().joystickEnabled) read_joystick();
  process_menu_requests();
}

void __CarvSysAppl::read_joystick() {
  JoystickState state{};
  int buttons = 0;
  if (joy_read(&state, &buttons) != 0) return;
  KeyState& keys = key_state();
  const float now = AbsoluteTime();
  for (int i = 0; i < 4; ++i) {
    KeyEntry& entry = keys.keys[kJoystickButtonEntry + i];
    if (buttons & (1 << i)) {
      if (!buttonLatch[i]) entry.state = 1;
      buttonLatch[i] = true;
      buttonPressed[i] = now;
    } else {
      buttonLatch[i] = false;
      // A tapped button stays on for at least 0.3 s.
      if (entry.held && now - buttonPressed[i] > 0.3f) entry.state = 0;
    }
    KeyAxis& axis = keys.axes[3 + i];
    float v = float(state.axis[i]);
    if (axis.invert) v = 1.0f - v;
    v = std::clamp(v, 0.0f, 1.0f);
    axis.value = 2.0f * v - 1.0f;
  }
}

void __CarvSysAppl::clear_joystick_latches() {
  for (int i = 0; i < 4; ++i) {
    buttonLatch[i] = false;
    buttonPressed[i] = 0.0f;
  }
}

void __CarvSysAppl::process_menu_requests() {
  // The race scene's quit request (the depot reached) goes to the front end after the frame.
  if (front_end_hooks().race_quit && raceScene && raceScene->quitRequest) {
    raceScene->quitRequest = 0;
    raceQuitPending = 1;
  }
  if (front_end_hooks().race_save && (saveGameRequest[0] || saveGameRequest[1]))
    raceSavePending = saveGameRequest[0] ? 1 : 2;
  if (front_end_hooks().race_over && hideGameWindowRequest) raceOverPending = 1;
  // Without a front end the requests are consumed.
  hideGameWindowRequest = 0;
  saveGameRequest[0] = saveGameRequest[1] = 0;
  menuReturnRequest = 0;
}
