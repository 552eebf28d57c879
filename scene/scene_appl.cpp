// The scene application on the scene graph: render context, module loading, viewer and the passes.
#include "scene/scene_appl.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <cmath>
#include <vector>

#include "display/device.h"
#include "display/image.h"
#include "display/render_context.h"
#include "display/surface.h"
#include "display/widget_paint.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "engine/render_stats.h"
#include "engine/sys_appl.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "scene/collision_record.h"
#include "scene/formats/readers.h"
#include "scene/overlay.h"
#include "scene/names.h"
#include "scene/node_call.h"
#include "scene/node_kinds.h"
#include "scene/node_room.h"
#include "scene/node_test.h"
#include "scene/palette_tasks.h"
#include "scene/record_visit.h"
#include "scene/room_view.h"
#include "scene/scene_services.h"
#include "scene/sound_modules.h"

namespace {

// The application's render context: values posted while drawing go to the channel's ring, and
// the channel's clip callback sees every polygon clipped against the context's planes.
class ApplicationView : public roomView {
 public:
  ApplicationView(ibSurface* target, vrSceneAppl* owner) : roomView(target), app(owner) {}
  void postTestRecord(const void* record) override { app->post_value(reinterpret_cast<uintptr_t>(record)); }
  int clipPolygonToPlanes(uint32_t attributes, int count, int& selector) override {
    int clipped = roomView::clipPolygonToPlanes(attributes, count, selector);
    return app->clipCallback ? app->clipCallback(this, attributes, count, selector, clipped) : clipped;
  }
  int hasClipPlanes() const override { return app->clipCallback || roomView::hasClipPlanes(); }
  void pauseClock() override { app->pause_clock(); }
  void resumeClock() override { app->resume_clock(); }
  vrSceneAppl* app;
};

// The window's surface: a child viewport of the root window's display surface.
std::unique_ptr<vrWindowSurface> make_window_surface(const ibRect& rect, uint32_t& anchoring) {
  vrSysAppl* sys = sys_appl();
  vrWindow* root = sys ? sys->rootWindow : nullptr;
  if (!root || !root->surface || !root->surface->surface())
    internal_error("vrApplication", " needs the display's root window");
  auto& parent = static_cast<ibWindowSurface&>(*root->surface);
  ibRect r = rect;
  anchoring = 0;
  if (!r.x0 && !r.y0 && !r.x1 && !r.y1) {
    r = ibRect{0, 0, parent.width() - 1, parent.height() - 1};
    anchoring = 0xF0;
  }
  set_render_options_word(&renderOptions);
  return std::make_unique<ibWindowSurface>(parent, r, sys->displayFlags & display_zbuffer);
}

uint32_t window_anchoring = 0;

// Whether any room of the module leads into a world part.
bool has_world_part_doors(vrModule* module) {
  bool found = false;
  module->forEachRoot([&](vrNode* n) {
    if (n->nodeType() == NT_DOOR && (n->flags & NODE_WORLD_PART_DOOR)) found = true;
    return 0;
  });
  return found;
}

std::vector<vrRoomSetup>& room_setups() {
  static std::vector<vrRoomSetup> setups;
  return setups;
}

std::vector<vrRoomSetup>& room_teardowns() {
  static std::vector<vrRoomSetup> teardowns;
  return teardowns;
}

void run_on_rooms(const std::vector<vrRoomSetup>& each, vrModule* module) {
  if (!module) return;
  for (vrRoomSetup setup : each) {
    module->forEachRoom([setup](vrNode* room) {
      setup(room);
      return 0;
    });
  }
}

}  // namespace

void add_room_setup(vrRoomSetup setup) {
  auto& setups = room_setups();
  if (setup && std::find(setups.begin(), setups.end(), setup) == setups.end()) setups.push_back(setup);
}

void remove_room_setup(vrRoomSetup setup) {
  auto& setups = room_setups();
  setups.erase(std::remove(setups.begin(), setups.end(), setup), setups.end());
}

void run_room_setups(vrModule* module) { run_on_rooms(room_setups(), module); }

void add_room_teardown(vrRoomSetup teardown) {
  auto& teardowns = room_teardowns();
  if (teardown && std::find(teardowns.begin(), teardowns.end(), teardown) == teardowns.end())
    teardowns.push_back(teardown);
}

void run_room_teardowns(vrModule* module) { run_on_rooms(room_teardowns(), module); }

vrSceneAppl::vrSceneAppl(const ibRect& rect)
    : vrApplication(make_window_surface(rect, window_anchoring), Configured{}) {
  flags |= window_anchoring;
  display_device().configuredDevice = deviceNumber;
  registerNodeKinds();
  install_node_walker();
  env.backgroundShift = settings.skyShift;
  // Below the panorama lies what the view distance cut off of the world: the panorama's own
  // bottom colour (its haze at the horizon) goes on down there instead of the page's clear colour.
  // Above it the same for its top colour (the zenith): a view pitched up, or a window taller than
  // twice the picture, would otherwise show the clear colour as a band over the sky.
  env.skyColour = 0;
  env.groundColour = 0;
  env.ambient = settings.ambient;
  env.detail = settings.detail;
  env.fogStart = settings.fogStart;
  env.fogEnd = settings.fogEnd;
  env.fogColour = settings.fogColour;
  env.aspect = settings.aspect;
  env.farRange = settings.farRange;
  env.nearDist = settings.nearDist;
  environment = &env;
  ownEnvironment = &env;
  make_context(0);
}

vrSceneAppl::~vrSceneAppl() {
  close_scene();
  context = nullptr;
}

void vrSceneAppl::make_context(int32_t frameCounter) {
  if (roomContext) roomContext->releaseLights();
  roomContext = std::make_unique<ApplicationView>(surface ? surface->surface() : nullptr, this);
  roomContext->frameCounter = frameCounter;
  context = roomContext.get();
}

void vrSceneAppl::setMode(int w, int h, int bytesPerPixel, uint32_t modeFlags) {
  const int32_t counter = roomContext ? roomContext->frameCounter : 0;
  vrApplication::setMode(w, h, bytesPerPixel, modeFlags);
  make_context(counter);
}

void vrSceneAppl::setRect(const itRect& rect) {
  const int32_t counter = roomContext ? roomContext->frameCounter : 0;
  vrApplication::setRect(rect);
  make_context(counter);
}

ModuleLoadOptions vrSceneAppl::load_options(bool startSound) const {
  ModuleLoadOptions options;
  const DisplayDevice& d = display_device();
  options.direct3d = d.d3dTextures && d.hardwareOpen;
  options.deviceLighting = (renderOptions & kRenderIntensity) != 0;
  if (!modules.empty() && !modules.front()->palettes.empty()) options.palette = modules.front()->palettes[0].get();
  vrSysAppl* sys = sys_appl();
  options.soundEnabled = sys && sys->soundOn;
  if (startSound) options.startSound = sound_modules().start;
  if (startSound) options.progress = progressCallback;
  return options;
}

void vrSceneAppl::join_sounds(vrModule* joined) {
  vrSysAppl* sys = sys_appl();
  if (joined && sys && sys->soundOn && sound_modules().attach) sound_modules().attach(*joined);
}

void vrSceneAppl::release_sounds(vrModule* leaving) {
  if (leaving && sound_modules().detach) sound_modules().detach(*leaving);
}

void vrSceneAppl::close_loaded_scene() {
  // A scene still loaded here (a race the program started before the menus were opened over it)
  // goes first, its tasks and its world-part loader with it. The loader would otherwise go on
  // reading a part beside this load, both registering names at once, and the new module would not
  // be the channel's own, first in its list.
  if (module) close_scene();
}

vrModule* vrSceneAppl::load_scene(const char* directory, const char* file, int) {
  close_loaded_scene();
  const std::string dir = base_path(baseDirectory, directory);
  vrModule* loaded = load_b3d(modules, dir.c_str(), file, nullptr, load_options(true));
  if (const char* unresolved = scene_resolve()) internal_error("Unresolved name ", unresolved);
  join_sounds(loaded);
  run_room_setups(loaded);
  module = loaded;
  return loaded;
}

vrModule* vrSceneAppl::load_res_scene(const char* directory, const char* file) {
  close_loaded_scene();
  const std::string dir = base_path(baseDirectory, directory);
  vrModule* loaded = load_res_module(modules, dir.c_str(), file, load_options(true));
  if (const char* unresolved = scene_resolve()) internal_error("Unresolved name ", unresolved);
  join_sounds(loaded);
  module = loaded;
  return loaded;
}

void vrSceneAppl::moduleChanged(vrModule* joined) {
  if (joined && joined != module) {
    join_sounds(joined);
    dl_module_link(partChannel_, joined);
    run_room_setups(joined);
  }
}

namespace {
// Requests between a part's request and its placing in a headless run: enough for the reader to
// finish beside the frames on most machines, so the main thread seldom waits for it.
constexpr int kHeadlessPartPace = 10;
}  // namespace

void vrSceneAppl::startLoader() {
  if (loaderThread) return;
  loaderThread = std::make_unique<LoaderThread>();
  loaderThread->start(partChannel_);
  // Without a window the clock is virtual: parts join a fixed number of requests after they are
  // asked for, so that a scripted run plays the same every time.
  if (platform::headless()) loaderThread->pace(kHeadlessPartPace);
  loader = loaderThread.get();
}

void vrSceneAppl::stop() {
  stateTable.destroy();
  // The palette tasks go with the task manager; the global pointers must not outlive them.
  if (palette_task && palette_task->scene == this) palette_task = nullptr;
  if (light_effect && light_effect->scene == this) light_effect = nullptr;
  vrApplication::stop();
}

GlassEffectMakers& glass_effect_makers() {
  static GlassEffectMakers makers;
  return makers;
}

DropsLine read_drops_line(const std::string* parameters) {
  DropsLine line;
  if (!parameters) return line;
  // A line is read as far as its 70th character.
  std::istringstream words(parameters->substr(0, 70));
  std::string rate;
  words >> rate >> line.first >> line.second;
  line.rate = std::atof(rate.c_str());
  return line;
}

void vrSceneAppl::start_effect_tasks() {
  // The module's "drops" and "lightonglass" lines start windscreen effects on a glass overlay only.
  const GlassEffectMakers& makers = glass_effect_makers();
  if (module && glassOverlay)
    for (size_t i = 0; i < module->effectNames.size(); ++i) {
      const std::string& name = module->effectNames[i];
      const std::string* parameters = i < module->effectParameters.size() ? module->effectParameters[i].get() : nullptr;
      Task* effect = nullptr;
      if (name == "drops" && makers.drops) {
        const DropsLine line = read_drops_line(parameters);
        effect = makers.drops(*this, line.rate, static_cast<vrNode*>(findObject(nullptr, line.first.c_str())),
                              static_cast<vrNode*>(findObject(nullptr, line.second.c_str())));
      } else if (name == "lightonglass" && makers.light) {
        effect = makers.light(*this);
      }
      if (effect) effect->post_restart(0);
    }
  auto* fade = new _anmPal();
  palette_task = fade;
  tasks.add(fade);
  fade->launch(this, 0, 255, fadeColour[0], fadeColour[1], fadeColour[2], float(fadeLevel), 0);
  auto* flash = new _lEffect();
  flash->scene = this;  // launched later by the weather
  light_effect = flash;
  tasks.add(flash);
}

vrModule* vrSceneAppl::make_code_scene(int palettes, int materials, int textures, int backgrounds) {
  module = make_code_module(modules, palettes, materials, textures, backgrounds, 0, 0, 0, load_options(true));
  return module;
}

void vrSceneAppl::detach_palette() {
  if (surface && surface->surface()) surface->surface()->set_palette(nullptr);
}

void vrSceneAppl::unload_scene() {
  if (module) {
    if (loaderThread) {
      loaderThread->stop();
      // A load that failed while the scene ended still ends the program with its message.
      loaderThread->reportFailure();
    }
    loaderThread.reset();
    loader = nullptr;
  }
  // A viewer object placed in a room goes with the room; one never placed is ours.
  if (viewerObject && !viewerObject->parent) delete viewerObject;
  viewerObject = nullptr;
  if (roomContext) {
    roomContext->useModule(nullptr);
    roomContext->module = nullptr;
  }
  viewer = nullptr;
  viewerSpace = nullptr;
  startRoom = nullptr;
  skyDomeSpace = skyDomeKey = foregroundRoot = backgroundRoot = nullptr;
  if (!module) return;
  if (flags & window_shared_module) {
    module = nullptr;
    return;
  }
  vrSysAppl* sys = sys_appl();
  if (sys && sys->soundOn) vrSysAppl::sound_shutdown();
  // The window and those it lies in may still show a palette of these modules (the next scene's
  // set-up reads its colours from it before choosing its own): none keeps pointing at it.
  if (surface)
    for (ibSurface* s = surface->surface(); s; s = s->parent)
      for (const auto& m : modules)
        for (const auto& p : m->palettes)
          if (s->palette && s->palette == p.get()) s->set_palette(nullptr);
  // The world parts first, then the channel's own module.
  while (modules.size() > 1) modules.pop_back();
  modules.clear();
  module = nullptr;
  // Nothing the channel loaded may stay named, nor any reference still wait to be written.
  scene_purge();
}

void vrSceneAppl::close_scene() {
  stop();
  unload_scene();
  if (surface && surface->surface()) surface->surface()->set_palette(nullptr);
}

void vrSceneAppl::findSceneRoots() {
  foregroundRoot = static_cast<vrNode*>(scene_find("Foreground_object"));
  backgroundRoot = static_cast<vrNode*>(scene_find("Background_object"));
  skyDomeSpace = static_cast<vrNode*>(scene_find("SkyDomeSpace"));
  skyDomeKey = static_cast<vrNode*>(scene_find("SkyDomeKey"));
}

void vrSceneAppl::create_viewer() {
  viewer = module ? module->viewer() : nullptr;
  auto* space = viewer ? static_cast<vrNode*>(viewer->firstObject) : nullptr;
  viewerSpace = space && space->nodeType() == NT_SPACE ? space : nullptr;
  if (viewerSpace) get_space_world_matrix(viewerSpace, startMatrix);
  if (viewer) startRoom = static_cast<vrNode*>(viewer->room);
  // The loader runs when the viewer stands in a part still to load, and whenever the scene leads
  // into world parts, so that they load as the view nears their doors.
  if (!startRoom || (module && has_world_part_doors(module))) startLoader();
  if (viewerObject) {
    viewerObject->detach();
    delete viewerObject;
    viewerObject = nullptr;
  }
  if (auto* object = static_cast<vrNode*>(scene_find("Viewer_object"))) {
    auto* call = new vrNodeCall();
    call->called = object;
    call->space = static_cast<vrNodeSpace*>(viewerSpace);
    viewerObject = call;
  }
  findSceneRoots();
  restart();
  running = 1;
}

void vrSceneAppl::restart_viewer() {
  stateTable.clear();
  if (viewer) {
    set_space_matrix(viewerSpace, startMatrix, 0);
    viewer->factors[0] = float(pyramidY);  // viewHeight
    viewer->factors[1] = float(pyramidX);  // viewWidth
    sync_pose(*this, startMatrix);
    if (!startRoom) {
      // The viewer stands in a world part: load it now rather than wait for the loader. A viewer
      // that names no part (a module made in code) stands nowhere and shows nothing.
      if (viewer->moduleName[0]) {
        if (!loaderThread) startLoader();
        loaderThread->loadDirect(viewer->moduleName);
      }
    } else {
      viewer->room = startRoom;
    }
  }
  if (module) module->currentPalette = 0;
}

float* vrSceneAppl::view_factors() { return viewer ? viewer->factors : nullptr; }

vrNode* vrSceneAppl::viewer_room() const { return viewer ? static_cast<vrNode*>(viewer->room) : nullptr; }

ViewerView vrSceneAppl::viewer_view() const {
  ViewerView view;
  if (viewerSpace)
    static_cast<vrNodeSpace*>(viewerSpace)->getWorldMatrix(view.cameraWorld);
  else
    camera_matrix(view.cameraWorld);
  if (viewer) {
    view.viewHeight = viewer->factors[0];
    view.viewWidth = viewer->factors[1];
  }
  return view;
}

uint32_t vrSceneAppl::scene_mode() const {
  vrSysAppl* sys = sys_appl();
  return sys && sys->soundOn ? 1 : 5;
}

void vrSceneAppl::inverse_camera(T_Matrix& out) const {
  T_Matrix m;
  camera_matrix(m);
  T_Matrix::invert(out, m);
}

void vrSceneAppl::update_viewer_matrix(vrNode* room, const T_Matrix& m) {
  sync_pose(*this, m);
  T_Matrix placed;
  pose_matrix(placed, m.row[3].x, m.row[3].y, m.row[3].z, pose[3], pose[4], pose[5]);
  set_space_matrix(viewerSpace, placed, 0);
  if (viewer) viewer->room = room;
}

void vrSceneAppl::begin_frame() {
  if (loaderThread) loaderThread->reportFailure();
  vrApplication::begin_frame();
  if (!roomContext) return;
  roomContext->beginFrame(-1);
  roomContext->viewShift = stereoSeparation;
  roomContext->viewTurn = stereoAngle;
  if (module) {
    roomContext->frameCounter = int32_t(module->frameCounter++);
    const int index = module->currentPalette;
    if (index >= 0 && size_t(index) < module->palettes.size() && module->palettes[size_t(index)]) {
      palette.copy_colours(*module->palettes[size_t(index)]);
      if (index != lastPaletteIndex) {
        paletteChangePending = 1;
        lastPaletteIndex = index;
      }
    }
  }
}

void vrSceneAppl::end_frame() {
  if (paletteChangePending) {
    select_palette(palette);
    const int index = module ? module->currentPalette : -1;
    if (index >= 0 && size_t(index) < module->palettes.size() && surface && surface->surface())
      surface->surface()->set_palette(module->palettes[size_t(index)].get());
    paletteChangePending = 0;
  }
  vrApplication::end_frame();
  if (roomContext) roomContext->releaseLights();
}

void vrSceneAppl::render_world() {
  vrNode* room = viewer_room();
  if (!room || !roomContext) return;
  double stamp;
  stat_timer_start(stamp);
  if (renderOptions & appl_second_eye) roomContext->setEyeIndex(eye);
  const ViewerView view = viewer_view();
  vrModule* holder = static_cast<vrModule*>(room->owner) ? static_cast<vrModule*>(room->owner) : module;
  // The palette the rooms drawn last frame asked for is chosen before this frame is drawn.
  applyWithRoom(holder, view, env, roomContext.get());
  roomContext->useModule(holder);
  // Before drawing, lamps and sound sources hand over their state, from the listener's frame (x
  // right, y ahead); the pass crosses each door into the rooms nearby once a frame.
  T_Matrix listener;
  T_Matrix::invert(listener, view.cameraWorld);
  if (room->nodeType() == NT_ROOM) static_cast<vrNodeRoom*>(room)->gatherFrame = uint32_t(roomContext->frameCounter);
  room->gatherPass(scene_mode(), listener, listener, roomContext.get());
  room->render(scene_mode(), roomContext.get());
  stat_timer_stop(stamp, render_stats.tree);
}

bool module_request_name(const vrEventRecord& record, char (&name)[32]) {
  name[0] = 0;
  if (record.word0 != module_request_code) return false;
  // Four characters to a value, the first in the low byte; only values actually read count.
  const size_t values = std::min<size_t>(record.values.size(), record.count);
  for (size_t i = 0; i < sizeof name; ++i) {
    if (i / 4 >= values) break;
    const char c = char(record.values[i / 4] >> (8 * (i % 4)) & 0xFF);
    name[i] = c;
    if (!c) return i > 0;
  }
  name[0] = 0;  // no end within a door's module-name field: no request
  return false;
}

namespace {

// The background pass's walk hands each record to the scene.
void background_test_of(const vrEventRecord* record, void* user) {
  if (record) static_cast<vrSceneAppl*>(user)->background_test(*record);
}

}  // namespace

// A request record inside whose shape the viewer stands names the world part ahead; the loader
// reads it (or places it once read). Without a loader it is left alone.
void vrSceneAppl::background_test(const vrEventRecord& record) {
  char name[32];
  if (loaderThread && module_request_name(record, name)) loaderThread->post(name);
}

void vrSceneAppl::render_background() {
  if (!viewer || !roomContext) return;
  const double start = platform::clock_ms();
  const ViewerView view = viewer_view();
  if (vrNode* room = viewer_room()) visit_tests_at_point(room, view.cameraWorld.row[3], background_test_of, this);
  float heading, pitch, roll;
  matrix_angles(view.cameraWorld, heading, pitch, roll);
  if (renderOptions & appl_second_eye) roomContext->setEyeIndex(eye);
  if (env.background >= 0 && module && !module->backgrounds.empty()) {
    std::vector<ibImage*> pictures;
    for (auto& p : module->backgrounds) pictures.push_back(p.get());
    env.drawBackground(pictures.data(), int(pictures.size()), view, heading, pitch, roll, *roomContext);
    set_case_child(skyDomeKey, env.background + 1);
  } else {
    set_case_child(skyDomeKey, 0);
  }
  if (skyDomeSpace) {
    T_Matrix at;
    T_Matrix::translation(at, view.cameraWorld.row[3]);
    set_space_matrix(skyDomeSpace, at, 0);
  }
  if (backgroundRoot) {
    env.apply(roomContext.get(), view);
    roomContext->useModule(module);
    backgroundRoot->render(scene_mode(), roomContext.get());
  }
  background_pass_time = platform::clock_ms() - start;
}

void vrSceneAppl::render_foreground() {
  const double start = platform::clock_ms();
  if (viewer && roomContext) {
    if (renderOptions & appl_second_eye) roomContext->setEyeIndex(eye);
    roomContext->frameTime = frameLength;
    roomContext->animTime = absoluteTime;
    render_in_camera_frame(foregroundRoot);
  }
  foreground_pass_time = platform::clock_ms() - start;
}

void vrSceneAppl::render_in_camera_frame(vrNode* node) {
  if (!node || !viewer || !roomContext) return;
  ViewerView view = viewer_view();
  view.cameraWorld = T_Matrix();
  env.apply(roomContext.get(), view);
  roomContext->useModule(module);
  node->render(scene_mode(), roomContext.get());
}

void vrSceneAppl::slide_out(const T_Matrix& current, const T_Matrix& proposed, const T_Vector& normal,
                            T_Matrix& out) {
  if (mouseMode == 1) {
    out = proposed;
    return;
  }
  const T_Vector d = proposed.row[3] - current.row[3];
  const float push = std::fabs(dot(d, normal));
  out = current;
  out.row[3] = current.row[3] + normal * push;
}

void vrSceneAppl::move_viewer() {
  if (!viewer || !viewerSpace) return;
  const double heading = pose[3], pitch = pose[4], roll = pose[5];
  steer_viewer(heading, pitch, roll);
  auto* space = static_cast<vrNodeSpace*>(viewerSpace);
  T_Matrix startWorld;
  space->getWorldMatrix(startWorld);
  moveStart = startWorld.row[3];
  T_Matrix target;
  if (renderOptions & appl_external_camera)
    target = startWorld;
  else
    pose_matrix(target, pose[0], pose[1], pose[2], pose[3] + headingOffset, pose[4], pose[5]);
  space->setMatrix(target, 0);

  vrCollision query;
  bool queried = false;
  if (vrNode* room = viewer_room()) {
    int attempt = 0;
    for (; attempt < 10; ++attempt) {
      T_Matrix end;
      space->getWorldMatrix(end);
      moveEnd = end.row[3];
      query = vrCollision{};
      query.radius = float(eyeHeight);
      query.start = moveStart;
      query.end = moveEnd;
      query.result = room->query(collisionFlag ? 6 : 0, query);  // timed by the room
      queried = true;
      if (!collisionFlag || !(query.result & 1)) break;
      T_Matrix corrected;
      T_Vector d = moveEnd - moveStart;
      const float len = float(d.length());
      if (len > 1e-6f) d = d * (1.0f / len);
      if (attempt == 0 || std::fabs(dot(d, query.contactNormal)) > 0.05f) {
        slide_out(end, startWorld, query.contactNormal, corrected);
        if (mouseMode == 1) {
          pose[3] = heading;
          pose[4] = pitch;
          pose[5] = roll;
        }
      } else {
        corrected = end;
        corrected.row[3] = moveStart + query.contactNormal * float(eyeHeight * 0.1);
      }
      space->setMatrix(corrected, 0);
    }
    if (attempt == 10) {
      T_Matrix end;
      space->getWorldMatrix(end);
      end.row[3] = moveStart;
      space->setMatrix(end, 0);
      queried = false;
    }
  }
  if (queried && (query.result & 2) && query.room) viewer->room = query.room;
  if (viewerObject) {
    viewerObject->detach();
    if (vrNode* room = viewer_room()) room->placeNode(viewerObject);
  }
  if (queried) {
    if (query.hit) visit_with_record(query.hit, query, [this](vrNode* n, vrCollision& r) { touched(n, r); });
    collision_hook(&query);
  }
  T_Matrix now;
  space->getWorldMatrix(now);
  moveEnd = now.row[3];
  pose[0] = now.row[3].x;
  pose[1] = now.row[3].y;
  pose[2] = now.row[3].z;
}

bool vrSceneAppl::write_screenshot(FILE* file) {
  ibSurface* s = surface ? surface->surface() : nullptr;
  return s && tga_write(*s, file) == 1;
}

vrReportCounts vrSceneAppl::report_counts() const {
  vrReportCounts c = vrApplication::report_counts();
  if (roomContext) {
    // Every counted face, then those whose column has the textured bit (1) and those whose
    // column has the per-vertex shading bit (4).
    c.faces = c.textured = c.gouraud = 0;
    for (int i = 0; i < 32; ++i) {
      const long n = long(roomContext->frameWords[i]);
      c.faces += n;
      if (i & 1) c.textured += n;
      if (i & 4) c.gouraud += n;
    }
    c.masks = long(drawCounters.sprites);
    c.rasterised = long(drawCounters.polygons);
  }
  if (vrNode* room = viewer_room()) c.room = room->name();
  c.textureMemory = texture_memory_count();
  return c;
}
