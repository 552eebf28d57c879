// The system application: configuration, start-up, devices, the shell list and shut-down.
#include "engine/sys_appl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/application.h"
#include "engine/diagnostics.h"
#include "engine/ini.h"
#include "engine/input.h"
#include "engine/main_window.h"
#include "engine/title_window.h"
#include "engine/widgets/widget_item.h"
#include "platform/clock.h"
#include "platform/file_replace.h"
#include "platform/window.h"

namespace {
vrSysAppl* the_application = nullptr;
ExitHook replaced_exit_hook = nullptr;
vrSoundServices sound;

// A text key read into a buffer of `size` characters (a longer value is cut), compared exactly.
std::string ini_text(const std::string& path, const char* section, const char* key,
                     const char* def, size_t size = 60) {
  return ini_get_text(section, key, def, path.c_str(), size);
}

int32_t ini_long(const std::string& path, const char* section, const char* key, int32_t def) {
  int32_t value = def;
  ini_get_long(section, key, def, value, path.c_str());
  return value;
}

// The window's sides below which the race and the menus no longer draw a whole picture: a
// quarter of the 640 x 480 layout that they scale.
constexpr int32_t kLeastWidth = 160, kLeastHeight = 120;

// One side of the window as truck.ini writes it: false, with a line in warn.log naming the key and
// the value as written, for a value that is no whole number (an empty one too) or a side too small
// to draw the game in. Sides past what the display takes (0, negative, too large) are left to the mode check, which
// falls back to the default mode with a warning of its own.
bool window_side_taken(const std::string& path, const char* key, int32_t least, int32_t value) {
  const std::string text = ini_get_text("ENV", key, "N", path.c_str(), 96);
  if (!text.empty() && text[0] == 'N') return true;  // absent: the default
  long long v = 0;
  const char* why = nullptr;
  // A key written with no value says no side at all: it is refused as one that is no number
  // rather than taken for the default of an absent key (the 320 x 200 layout's side).
  if (!ini_whole_number(text.c_str(), v)) why = "is no whole number";
  else if (v != value) why = "is past what a window can have";
  else if (v > 0 && v < least) why = "is too small to draw the game in";
  if (!why) return true;
  char line[200];
  std::snprintf(line, sizeof line, "truck.ini: [ENV] %s \"%s\" %s; the mode 640 x 480 is used instead", key,
                printable_name(text.c_str()).c_str(), why);
  warn_log_line(line);
  return false;
}
}  // namespace

vrSysAppl* sys_appl() { return the_application; }

static unsigned long long started_applications = 0;
unsigned long long sys_appl_generation() { return started_applications; }

int cursor_size_for(int xres) {
  if (xres == 320) return 3;
  if (xres == 640) return 7;
  return xres / 100;
}

bool vrDisplayServices::check_mode(int xres, int yres, int, uint32_t) {
  // The memory frame takes any size a window can have.
  return xres > 0 && yres > 0 && xres <= platform::max_frame_side && yres <= platform::max_frame_side;
}

std::unique_ptr<vrWindowSurface> vrDisplayServices::create_root_surface(int width, int height,
                                                                        int, uint32_t) {
  return std::make_unique<vrMemoryFrame>(width, height);
}

vrSysAppl::vrSysAppl(const char* iniName) : display_(std::make_unique<vrDisplayServices>()) {
  the_application = this;
  // A write of the settings or of a driver's profile cut off by a kill left its copy beside them.
  {
    const size_t slash = iniPath.find_last_of("/\\");
    platform::remove_stale_write_copies(slash == std::string::npos ? "." : iniPath.substr(0, slash));
  }
  ++started_applications;
  ExitHook previous = set_exit_hook(&vrSysAppl::exit_hook);
  if (previous != &vrSysAppl::exit_hook) replaced_exit_hook = previous;
  std::set_new_handler(&vrSysAppl::out_of_memory);
  iniPath = std::string(".\\") + iniName;

  std::string statistic = ini_text(iniPath, "RENDER", "statistic", "off");
  if (statistic == "on") options |= option_statistics;
  if (statistic == "full") options |= option_full_statistics;
  clearColour = ini_long(iniPath, "RENDER", "clear", 0);
  xres = ini_long(iniPath, "ENV", "xres", 320);
  yres = ini_long(iniPath, "ENV", "yres", 200);
  const bool widthTaken = window_side_taken(iniPath, "xres", kLeastWidth, xres);
  if (!window_side_taken(iniPath, "yres", kLeastHeight, yres) || !widthTaken) {
    xres = 640;
    yres = 480;
  }
  cres = ini_long(iniPath, "ENV", "cres", 1);
  if (ini_text(iniPath, "RENDER", "zbuf", "off") == "on") displayFlags |= display_zbuffer;
  if (ini_text(iniPath, "ENV", "protectinput", "off") == "on") protectInput = 1;
  if (ini_text(iniPath, "ENV", "bordin", "off") == "on") options |= option_borders_inside;
  if (ini_text(iniPath, "ENV", "alttab", "off") == "on") altTab = 1;
  std::string ddraw = ini_text(iniPath, "ENV", "ddraw", "off");
  if (ddraw == "on") displayFlags |= 0x0A00;
  if (ddraw == "full") displayFlags |= 0x0E00;
  if (ini_text(iniPath, "ENV", "d3d", "off") == "on")
    displayFlags |= (displayFlags & display_full_screen) ? 0x3000 : 0x1A00;
  if (ini_text(iniPath, "ENV", "mouse", "on") == "joystick") joystickPointer = 1;
  if (ini_text(iniPath, "ENV", "sound", "off") == "on") soundOn = 1;
  russian = ini_text(iniPath, "ENV", "langv", "rus", 30) == "eng" ? 0 : 1;
  cursorSize = cursor_size_for(xres);
}

vrSysAppl::~vrSysAppl() {
  ready = 0;
  delete_shells();
  mainFrame.reset();
  // The toolkit's font is the last shell's: a notice drawn in this font leaves it there, and the
  // next application's first items would measure their labels with it.
  if (menuFont && it_state().font == menuFont) it_state().font = nullptr;
  if (menuFont) display().free_font(menuFont);
  menuFont = nullptr;
  if (the_application == this) the_application = nullptr;
  // Take this layer out of the exit-hook chain when it is still at its head.
  ExitHook current = set_exit_hook(replaced_exit_hook);
  if (current != &vrSysAppl::exit_hook) set_exit_hook(current);
}

void vrSysAppl::set_display_services(std::unique_ptr<vrDisplayServices> services) {
  if (services) display_ = std::move(services);
}

void vrSysAppl::set_sound_services(const vrSoundServices& services) { sound = services; }

void vrSysAppl::sound_shutdown() {
  if (sound.shutdown) sound.shutdown();
}
const vrSoundServices& vrSysAppl::sound_services() { return sound; }

void vrSysAppl::exit_hook() {
  vrSysAppl* app = the_application;
  if (app && app->soundOn) {
    if (sound.set_master_level) sound.set_master_level(0.0f);
    if (sound.shutdown) sound.shutdown();
    if (sound.close_device) sound.close_device();
  }
  if (replaced_exit_hook) replaced_exit_hook();
}

void vrSysAppl::out_of_memory() { internal_error("Out of memory"); }

void vrSysAppl::startup_hook(int, char**) {}
void vrSysAppl::frame_hook() {}
void vrSysAppl::movie_hook() {}
void vrSysAppl::request_exit() { exitRequested = 1; }

bool vrSysAppl::InitInstance(int arg_count, const char* const* args) {
  // The title stays while the machine is prepared (a virtual wait under the headless back-end).
  auto title = std::make_unique<TitleWnd>(russian != 0);
  double title_start = platform::clock_ms();

  // The working memory is touched in advance: each block is written whole as it is made (zeroed),
  // which is all the touch needs.
  for (int block = 0; block < 100; ++block) {
    auto memory = std::make_unique<uint8_t[]>(65536);
    (void)memory;
  }
  the_application = this;

  // Argument 0 is the program; then up to 24 blank-separated words of the command line.
  argc = 0;
  argv_text[argc++] = arg_count > 0 && args[0] ? args[0] : "haulway";
  for (int i = 1; i < arg_count && argc < 25; ++i) {
    const char* p = args[i];
    while (p && *p && argc < 25) {
      while (*p == ' ' || *p == '\t') ++p;
      const char* start = p;
      while (*p && *p != ' ' && *p != '\t') ++p;
      if (p > start) argv_text[argc++] = std::string(start, p);
    }
  }
  for (int i = 0; i < argc; ++i) argv[i] = argv_text[i].data();
  argv[argc] = nullptr;

  while (platform::clock_ms() < title_start + 5000.0) {
    platform::sleep_ms(10.0);
    title->keep_drawn();
  }

  device_setup();
  if (!platform::window_exists()) return false;
  if (displayFlags & display_full_screen) platform::capture_mouse(true);

  // The window is placed centred; the borders count only when they are inside.
  uint32_t saved = options;
  options &= ~option_fixed_size;
  int bw = 0, bh = 0;
  if (options & option_borders_inside) platform::window_border_size(bw, bh);
  platform::set_window_mode(xres * xstretch + bw, yres * ystretch + bh,
                            (displayFlags & display_full_screen) != 0);
  options = (options & ~option_fixed_size) | (saved & option_fixed_size);
  platform::show_window();

  startup_hook(argc, argv);
  title.reset();
  ready = 1;
  started = true;
  menuFont = display().load_menu_font();
  return true;
}

void vrSysAppl::device_setup() {
  create_main_window();
  if (!display().check_mode(xres, yres, cres, (displayFlags & 0x3F00) |
                                                  ((displayFlags & display_direct3d) ? 0x8000 : 0))) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "truck.ini: the mode xres %d, yres %d, cres %d is not offered; 640 x 480, cres 1 is used "
                  "instead, with display flags",
                  xres, yres, cres);
    warn_log(text, displayFlags & ~uint32_t(0x1F00));
    xres = 640;
    yres = 480;
    cres = 1;
    displayFlags &= ~uint32_t(0x1F00);
  }
  requestedX = xres;
  requestedY = yres;
  xstretch = std::max(ini_long(iniPath, "ENV", "xstretch", 1), int32_t(1));
  ystretch = std::max(ini_long(iniPath, "ENV", "ystretch", 1), int32_t(1));
  // The stretch comes from truck.ini: a window past what a screen holds is refused by name
  // before any size is computed from it.
  long long outer_w = (long long)xres * xstretch, outer_h = (long long)yres * ystretch;
  if (outer_w > 32767 || outer_h > 32767)
    FatalErrorf("truck.ini: a window of %lld x %lld pixels (xres, yres, xstretch, ystretch) is too large",
                outer_w, outer_h);
  display().set_display_params(xres, yres, cres, int(displayFlags & display_stereo), xstretch,
                               ystretch);
  if (displayFlags & display_directdraw) display().open_display(displayFlags);
  input_device_start_keyboard();
  input_device_start_mouse();
  input_device_start_joystick();
  set_cursor(xres / 2, yres / 2);
  if (soundOn) {
    // Without a sound library sound stays off; a device that is not there is logged.
    const char* error = sound.open_device ? sound.open_device() : "no sound library";
    if (error && sound.open_device) warn_log(error, 0);
    if (error) soundOn = 0;
  }
  int bw = 0, bh = 0;
  if (options & option_borders_inside) platform::window_border_size(bw, bh);
  // The root window covers the stretched client area; its frame is that area in frame pixels
  // (the platform shows it stretched).
  auto root = new vrWindow(display().create_root_surface((xres * xstretch - bw) / xstretch,
                                                         (yres * ystretch - bh) / ystretch, cres,
                                                         displayFlags));
  rootWindow = focusShell = firstShell = lastShell = root;
  double scale = 0.0;
  ini_get_double("RENDER", "scale_time", (root->width() - 100) / 200.0, scale, iniPath.c_str());
  timeBarScale = scale;
}

void vrSysAppl::delete_shells() {
  if (!rootWindow) return;
  vrWindow* shell = rootWindow->next_window();
  while (shell) {
    vrWindow* next = shell->next_window();
    shell->unlink();
    delete shell;
    shell = next;
  }
  rootWindow->unlink();
  delete rootWindow;
  rootWindow = nullptr;
  firstShell = nullptr;
  lastShell = nullptr;
  focusShell = nullptr;
  currentApp = nullptr;
}

void vrSysAppl::add_shell(vrWindow* shell) {
  if (!firstShell)
    firstShell = shell;
  else
    shell->linkAfter(lastShell);
  lastShell = shell;
}

vrWindow* vrSysAppl::add_shell_ret(vrWindow* shell) {
  add_shell(shell);
  return shell;
}

void vrSysAppl::set_application(vrApplication* app) {
  add_shell(app);
  focusShell = app;
  currentApp = app;
}

vrWindow* vrSysAppl::set_focus(vrWindow* shell) {
  vrWindow* previous = focusShell;
  focusShell = shell;
  return previous;
}

void vrSysAppl::post_delete_shell(vrWindow* shell) {
  int next = (deleteWrite + 1) % 10;
  if (next == deleteRead) return;  // a full ring drops the request; the shell stays
  // A shell posted twice before the frame ends is deleted once.
  for (int i = deleteRead; i != deleteWrite; i = (i + 1) % 10)
    if (deleteRing[i] == shell) return;
  deleteRing[deleteWrite] = shell;
  deleteWrite = next;
}

void vrSysAppl::delete_shell(vrWindow* shell) {
  if (!shell) return;
  if (shell == lastShell) lastShell = shell->prev_window();
  if (shell == firstShell) firstShell = shell->next_window();
  // The frame would otherwise hand the next input to a deleted window.
  if (shell == focusShell) focusShell = shell == rootWindow ? nullptr : rootWindow;
  if (shell == currentApp) currentApp = nullptr;
  shell->unlink();
  delete shell;
}

vrWindow* vrSysAppl::window_at(int x, int y) {
  for (vrWindow* w = lastShell; w; w = w->prev_window())
    if ((w->flags & window_drawn) && w->contains(x, y)) return w;
  return nullptr;
}

void vrSysAppl::set_cursor(int x, int y) {
  cursorX = x;
  cursorY = y;
  set_cursor_pos(x, y);
}

void vrSysAppl::follow_video_mode(vrWindow* window) {
  if (std::find(modeFollowers.begin(), modeFollowers.end(), window) == modeFollowers.end())
    modeFollowers.push_back(window);
}

void vrSysAppl::forget_video_mode(vrWindow* window) {
  std::erase(modeFollowers, window);
}

void vrSysAppl::change_video_mode(int x, int y, int c, int flags) {
  uint32_t mode_flags = flags == -1 ? displayFlags : uint32_t(flags);
  // The root surface's palette outlives the switch.
  uint32_t palette[256];
  auto* frame = rootWindow ? dynamic_cast<vrMemoryFrame*>(rootWindow->surface.get()) : nullptr;
  if (frame) std::copy(frame->palette, frame->palette + 256, palette);
  display().change_display_mode(x, y, cres, mode_flags & 0x3F00);
  display().set_display_params(x, y, cres, int(mode_flags & display_stereo), xstretch, ystretch);
  if (menuFont) {
    display().free_font(menuFont);
    menuFont = display().load_menu_font();
  }
  for (vrWindow* w = firstShell; w; w = w->next_window()) w->setMode(x, y, cres, mode_flags);
  for (vrWindow* w : modeFollowers) w->setMode(x, y, cres, mode_flags);
  if (frame && rootWindow)
    if (auto* now = dynamic_cast<vrMemoryFrame*>(rootWindow->surface.get()))
      std::copy(palette, palette + 256, now->palette);
  (void)c;
  xres = requestedX = x;
  yres = requestedY = y;
  // The window's drawing area follows the mode (the platform keeps a size the user made).
  platform::set_window_mode(x * xstretch, y * ystretch, (mode_flags & display_full_screen) != 0);
}

void vrSysAppl::create_main_window() {
  mainFrame = std::make_unique<CVrWindow>(*this);
  mainFrame->create();
}

int vrSysAppl::Run() {
  if (!mainFrame) return 1;
  return platform::run_message_loop([this](const platform::Event& e) {
    if (mainFrame && !mainFrame->destroyed) mainFrame->handle(e);
  });
}
