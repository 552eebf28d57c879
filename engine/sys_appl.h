// The system application: the one application object around the main window and frame loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/window.h"

struct ibFont;
class vrApplication;
class CVrWindow;

// What the system application asks of the display layer, which lies above the engine and
// installs its own services at start-up. The defaults run the software memory frame.
class vrDisplayServices {
 public:
  virtual ~vrDisplayServices() = default;
  // Whether the driver offers the mode (the enumeration check).
  virtual bool check_mode(int xres, int yres, int cres, uint32_t flags);
  virtual void set_display_params(int /*xres*/, int /*yres*/, int /*cres*/, int /*stereo*/,
                                  int /*xstretch*/, int /*ystretch*/) {}
  virtual void open_display(uint32_t /*flags*/) {}
  // Switches the driver for a new mode (software, windowed, full screen, hardware device) before
  // the windows rebuild their surfaces.
  virtual void change_display_mode(int /*xres*/, int /*yres*/, int /*cres*/, uint32_t /*flags*/) {}
  // The root window's surface of width x height frame pixels (shown stretched).
  virtual std::unique_ptr<vrWindowSurface> create_root_surface(int width, int height, int cres,
                                                               uint32_t flags);
  virtual ibFont* load_menu_font() { return nullptr; }
  virtual void free_font(ibFont*) {}
  // The frame-rate read-out's text and the program-wide render options word.
  virtual void draw_text(vrWindowSurface*, int /*x*/, int /*y*/, ibFont*, const char*, int /*colour*/) {}
  virtual uint32_t render_options() { return 0; }
  // The brackets of one window's drawing on a hardware device (nothing on the software driver).
  virtual void begin_scene() {}
  virtual void end_scene() {}
};

// What it asks of the sound library (above the engine too); without one, sound stays off.
struct vrSoundServices {
  const char* (*open_device)() = nullptr;  // null on success, else the error text
  void (*close_device)() = nullptr;
  void (*shutdown)() = nullptr;
  float (*set_master_level)(float level) = nullptr;
  void (*update)() = nullptr;  // the end of a scene's frame: stops sounds nobody played in it
};

enum vrSysApplOption : uint32_t {
  option_fixed_size = 0x1,
  option_borders_inside = 0x2,
  option_modal = 0x8,
  option_statistics = 0x20000000,
  option_full_statistics = 0x30000000,
};

enum vrDisplayFlag : uint32_t {
  display_stereo = 0x100,
  display_directdraw = 0x200,
  display_full_screen = 0x400,
  display_blits = 0x800,
  display_direct3d = 0x1000,
  display_flip = 0x2000,
  display_zbuffer = 0x4000,
};

class vrSysAppl {
 public:
  explicit vrSysAppl(const char* iniName);
  virtual ~vrSysAppl();
  vrSysAppl(const vrSysAppl&) = delete;
  vrSysAppl& operator=(const vrSysAppl&) = delete;

  // The customisation hooks a game's application overrides.
  virtual void startup_hook(int argc, char** argv);
  virtual void delete_shells();
  virtual void render_frame();
  // With the joystick as the pointer (INI mouse=joystick): the stick moves the cursor and its
  // first two buttons press the mouse's, queued into the input ring as the mouse's own would be.
  void joystick_pointer_step();
  virtual void step();
  virtual void frame_hook();
  virtual void show_fps();
  virtual void request_exit();
  virtual void movie_hook();

  // Start-up (title wait, devices, main window, start-up hook); false when no window opened.
  bool InitInstance(int argc, const char* const* argv);
  // The message loop; returns the process's exit status.
  int Run();
  void device_setup();
  void create_main_window();

  // Shell list.
  void add_shell(vrWindow* shell);
  vrWindow* add_shell_ret(vrWindow* shell);
  void set_application(vrApplication* app);
  vrWindow* set_focus(vrWindow* shell);
  // Queues a shell for deletion after the current frame (10 at most wait).
  void post_delete_shell(vrWindow* shell);
  void delete_shell(vrWindow* shell);
  vrWindow* window_at(int x, int y);
  void set_cursor(int x, int y);
  void change_video_mode(int x, int y, int cres, int flags);
  // A window drawn on the root surface that is no shell (a channel over the scene) takes each new
  // video mode with the shells: its sub-surface lies in the root surface the switch replaces.
  void follow_video_mode(vrWindow* window);
  void forget_video_mode(vrWindow* window);
  int set_screen_mode(int width, int height, int cres, int flags);

  // The services of the layers above; installed before InitInstance.
  vrDisplayServices& display() { return *display_; }
  void set_display_services(std::unique_ptr<vrDisplayServices> services);
  static void set_sound_services(const vrSoundServices& services);
  // Releases the sound library's samples and voices (a channel unloading its own module).
  static void sound_shutdown();
  static const vrSoundServices& sound_services();

  static void exit_hook();
  [[noreturn]] static void out_of_memory();

  int32_t deleteWrite = 0;
  int32_t deleteRead = 0;
  vrWindow* deleteRing[10] = {};
  vrWindow* firstShell = nullptr;
  std::vector<vrWindow*> modeFollowers;
  vrWindow* lastShell = nullptr;
  vrWindow* focusShell = nullptr;
  vrWindow* rootWindow = nullptr;
  int32_t xres = 320, yres = 200;
  int32_t cres = 1;
  uint32_t displayFlags = 0;
  ibFont* menuFont = nullptr;
  std::string iniPath;
  int32_t requestedX = 0, requestedY = 0;
  uint32_t options = 0;
  int32_t clearColour = 0;
  int32_t altTab = 0;
  int32_t cursorX = 0, cursorY = 0;
  int32_t cursorSize = 3;
  int32_t joystickPointer = 0;
  int32_t joystickPointerOpened = 0;   // the joystick was opened for the pointer
  int32_t joystickPointerButtons = 0;  // its buttons at the last poll
  int32_t russian = 1;
  vrApplication* currentApp = nullptr;
  int32_t ready = 0;
  int32_t paused = 0;
  int32_t active = 0;
  int32_t exitRequested = 0;
  int32_t soundOn = 0;
  int32_t protectInput = 0;
  double pausedTime = 0.0;
  double timeBarScale = 0.0;
  std::unique_ptr<CVrWindow> mainFrame;
  int32_t xstretch = 1, ystretch = 1;
  bool started = false;  // InitInstance has finished (read by the activation handler)
  double lastReadout = 0.0;
  int argc = 0;
  std::string argv_text[25];
  char* argv[26] = {};

 private:
  std::unique_ptr<vrDisplayServices> display_;
};

// The one application object, or null.
vrSysAppl* sys_appl();
// Counts the applications made so far: state kept beside one (a static of a module) can tell
// that it belongs to an application that has gone, even at the same address.
unsigned long long sys_appl_generation();

// Arm length of the drawn cross cursor for a resolution.
int cursor_size_for(int xres);
