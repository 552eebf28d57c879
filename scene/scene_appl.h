// The scene application on the scene graph: a vrApplication that draws a loaded module's rooms.
#pragma once

#include <memory>
#include <string>

#include "display/palette.h"
#include "display/rect.h"
#include "display/view_environment.h"
#include "engine/application.h"
#include "engine/class_registry.h"
#include "scene/glass_overlay.h"
#include "scene/module_loading.h"
#include "scene/world_part.h"

struct vrCollision;
struct vrEventRecord;
class roomView;
class vrWindowSurface;

// Owns the channel's render context (a room-aware one on the window's surface), its modules and
// its view environment, and supplies the drawing work of the stage tasks.
class vrSceneAppl : public vrApplication {
 public:
  // A window of the root window at rect (all zero: the whole root, following its size).
  explicit vrSceneAppl(const ibRect& rect = ibRect{0, 0, 0, 0});
  ~vrSceneAppl() override;

  void setMode(int width, int height, int bytesPerPixel, uint32_t modeFlags) override;
  void setRect(const itRect& rect) override;
  int statistics(vrWindow* root, int row) override;

  void render_world() override;
  void render_background() override;
  void render_foreground() override;
  void begin_frame() override;
  void end_frame() override;
  void move_viewer() override;
  void create_viewer() override;
  void close_scene() override;
  void restart_viewer() override;
  void start_effect_tasks() override;
  bool write_screenshot(FILE* file) override;
  void detach_palette() override;
  float* view_factors() override;
  vrReportCounts report_counts() const override;

  // Links the doors of a module that joins the channel after its own (a world part) with the
  // modules already shown; the channel's own module links nothing.
  void moduleChanged(vrModule* joined) override;
  // Each node of the object the viewer motion touched, with a copy of the motion's query record;
  // nothing in the base.
  virtual void touched(vrNode*, vrCollision&) {}
  // Each test record of the background pass's walk, of the test nodes inside whose shape the
  // camera stands: the base hands world-part requests to the loader.
  virtual void background_test(const vrEventRecord& record);

  // The collision response of the viewer motion: the current matrix pushed off the surface by
  // the part of the move that goes into it (in orbit mode the move is undone).
  virtual void slide_out(const T_Matrix& current, const T_Matrix& proposed, const T_Vector& normal,
                         T_Matrix& out);

  // Scene loading: a .b3d scene with its resource description, from the base directory.
  vrModule* load_scene(const char* directory, const char* file, int flag);
  vrModule* load_scene_here(const char* file) { return load_scene(".\\", file, 0); }
  vrModule* load_res_scene(const char* directory, const char* file);
  vrModule* load_res_scene_here(const char* file) { return load_res_scene(".\\", file); }
  // A module built in code with room for the given resources.
  vrModule* make_code_scene(int palettes, int materials, int textures, int backgrounds);
  void unload_scene();
  // Closes the scene still loaded, if any, before another is loaded in its place.
  void close_loaded_scene();

  // Looks up the foreground and background roots and the sky dome.
  void findSceneRoots();
  // Starts the world-part loader when none runs yet.
  void startLoader();
  void stop() override;
  // Places the viewer by a matrix in a room (the game's cameras).
  void update_viewer_matrix(vrNode* room, const T_Matrix& m);
  void inverse_camera(T_Matrix& out) const;
  ibPalette* get_palette() { return &palette; }
  vrNode* viewer_room() const;

  ModuleList modules;
  vrStateModTable stateTable;
  std::unique_ptr<LoaderThread> loaderThread;
  vrEnvironment env;
  ibPalette palette;
  std::unique_ptr<roomView> roomContext;
  // Told of each resource the channel's own loads read (the game's loading screen); world parts,
  // read on the loader thread, tell nobody.
  ProgressHook progressCallback = nullptr;
  // The pictures the windscreen effects draw with; the base scene has none, so its effect lines
  // start nothing. A game scene makes one for its cab view before it starts its tasks.
  std::unique_ptr<GlassOverlay> glassOverlay;
  // Draws a node whose placement is in the camera's own frame (x right, y ahead, z up) with the
  // scene's environment, as the foreground is drawn.
  void render_in_camera_frame(vrNode* node);

 private:
  // What world-part loading sees of the application.
  class PartChannel : public WorldPartChannel {
   public:
    explicit PartChannel(vrSceneAppl* a) : app(a) {}
    ModuleList& modules() override { return app->modules; }
    vrViewer* viewer() override { return app->viewer; }
    vrStateModTable* stateTable() override { return &app->stateTable; }
    void moduleChanged(vrModule* joined) override { app->moduleChanged(joined); }
    // World parts start no sound library of their own (they load on the loader thread); their
    // sounds join the library's when they are placed.
    ModuleLoadOptions loadOptions() override { return app->load_options(false); }
    void moduleLeaving(vrModule* part) override { app->release_sounds(part); }
    vrSceneAppl* app;
  } partChannel_{this};

  void make_context(int32_t frameCounter);
  // What module loading gets of the application: whether a device draws, with which colours, its
  // sound switch and, on the main thread, the sound library's start.
  ModuleLoadOptions load_options(bool startSound) const;
  // A module in the channel's list gives its samples to the sound library, or takes them back.
  void join_sounds(vrModule* joined);
  void release_sounds(vrModule* leaving);
  ViewerView viewer_view() const;
  // 1 with sound on, 5 without.
  uint32_t scene_mode() const;
};

// The set-ups of the top-level rooms of a scene file, run once its names are resolved: for the
// channel's own scene as it loads and for a world part as it joins the channel. Each layer that
// keeps something per room adds its own (the road network links the room's paths through its
// doors; the collision layer finds the room's named trees). Adding one twice keeps one.
using vrRoomSetup = void (*)(vrNode* room);
void add_room_setup(vrRoomSetup setup);
void remove_room_setup(vrRoomSetup setup);
// Runs every set-up on each top-level room of the module.
void run_room_setups(vrModule* module);
// The teardowns of a world part's rooms, run as the part leaves the channel (before its doors are
// unlinked), so that nothing kept elsewhere still points into it.
void add_room_teardown(vrRoomSetup teardown);
void run_room_teardowns(vrModule* module);

// The code of a test record that asks for a world part.
constexpr uint32_t module_request_code = 0xFFF;
// The world part a request record names: its values hold the module name four characters to a
// value, the first in the low byte, ended by a zero byte. False (and an empty name) for another
// code, an empty name, or a name without its end within 31 characters or the values read.
bool module_request_name(const vrEventRecord& record, char (&name)[32]);

// Reads the menu font for the system application: "menu.sft", else "menu.fon".
void install_scene_font_services();
