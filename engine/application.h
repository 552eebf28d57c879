// The scene application (vrApplication): a channel that runs one scene frame by frame on its own
// task manager, with its clock, camera pose, free-camera navigation and debugging keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/channel.h"
#include "engine/scene_menu.h"
#include "engine/task.h"

struct KBMOQueueEntry;

// Render option bits of the application (copied to the program-wide word every frame).
enum vrApplRenderOption : uint32_t {
  appl_plane_only = 0x2,
  appl_fog = 0x4,
  appl_8bit = 0x20,
  appl_intensity = 0x40,
  appl_antialiasing = 0x80,
  appl_second_eye = 0x100,
  appl_zbuffer = 0x4000,
  appl_external_camera = 0x40000000,  // the viewer's space is driven by someone else
};

// Navigation button bits.
enum : uint32_t { nav_left = 1, nav_right = 2, nav_stop = 4, nav_reverse = 8 };

class vrApplication;

// Counters of the timing report that the drawing layers keep.
struct vrReportCounts {
  float swapTime = 0.0f, clearTime = 0.0f;  // ms
  long faces = 0, textured = 0, gouraud = 0, masks = 0, rasterised = 0;
  uint32_t nodeTests = 0;
  const char* room = nullptr;  // the viewer's room, when it is in one
  long textureMemory = 0;
};

// One stage of the scene's frame: runs its part of the application and re-posts itself.
class _TaskInternal : public Task {
 public:
  _TaskInternal(vrApplication* owner, int32_t stage) : Task(stage), application(owner), stageCode(stage) {}
  void run() override;

  vrApplication* application;
  int32_t stageCode;
};

// The program-wide render options word the drawing reads; the display layer installs where it lives.
void set_render_options_word(uint32_t* word);
uint32_t* render_options_word();

// The process-wide state of the debugging keys.
struct vrDebugCapture {
  int32_t screenshotCounter = 0;
  bool continuousScreenshots = false;
  int32_t viewRecordCounter = 0;
  bool continuousViewRecords = false;
  bool sceneSwitch = true;
  // A write that failed was warned about; the warning comes again only after a write succeeded.
  bool screenshotFailed = false;
  bool viewRecordFailed = false;
  bool screenshotFolderRefused = false;  // a picture folder that is a file or a link was warned about
};
extern vrDebugCapture debug_capture;
// Mesh segments are drawn while it is 1; F11 on the protected key route toggles it.
extern int segmentDrawingEnabled;

class vrApplication : public vrChannel {
 public:
  // A bare application on a given surface (frame-loop tests); no configuration is read.
  vrApplication() = default;
  explicit vrApplication(std::unique_ptr<vrWindowSurface> surface);
  // The scene application: reads its configuration from the system application's INI file.
  struct Configured {};
  vrApplication(std::unique_ptr<vrWindowSurface> surface, Configured);
  ~vrApplication() override;

  int width() const override;
  int height() const override;
  void renderFrame() override;
  void on_message(KBMOQueueEntry& message) override;
  void on_keydown(KBMOQueueEntry& message) override;

  virtual void open_menu();
  virtual void start_tasks();
  virtual void create_viewer() {}
  virtual void stop();
  virtual void restart();
  virtual void close_scene() { stop(); }
  virtual void on_input(KBMOQueueEntry& message);
  virtual void collision_hook(void* /*query*/) {}
  virtual int on_menu_command(int code);
  virtual void show_pause();
  virtual void move_viewer() {}
  virtual void steer_viewer(double heading, double pitch, double roll);
  virtual void begin_frame();
  virtual void end_frame();

  // Work the scene layer supplies: the viewer's part of a restart, the effect tasks of the
  // module, writing the window's surface as a TGA file, the timing report's room name.
  virtual void restart_viewer() {}
  virtual void start_effect_tasks() {}
  virtual bool write_screenshot(FILE*) { return false; }
  virtual vrReportCounts report_counts() const;
  // Stops the sounds nobody played in this frame (when the system application's sound is on).
  virtual void update_sounds();
  // The first frame after a clear draws with no palette on the window's surface until the
  // frame's end applies the module's.
  virtual void detach_palette() {}
  // The view's size at distance 1 (the viewer's viewWidth and viewHeight).
  virtual float* view_factors() { return nullptr; }
  // The rows and columns of the window its picture fills, inclusive (window pixels): its own
  // rectangle, unless the scene layer shows the picture in a band of the window with bars beside
  // it. Boxes shown over the scene stay inside it.
  virtual itRect picture_rect() const;

  void pause_clock();
  void resume_clock();
  void camera_matrix(T_Matrix& out) const;
  // Mouse steering from a cursor position.
  void steer_by_mouse(int x, int y);
  // F5 and the continuous screenshots: one picture into the folder.
  void take_screenshot(const char* directory);
  // F8 (numbered) and the continuous records (timed): one camera record appended to "view.key".
  void write_view_record(bool timed);
  // The F6 report's text.
  std::string timing_report() const;

  int32_t lastPaletteIndex = -1;
  int32_t eye = 0;
  int32_t clockSetRequest = 0;
  double clockSetValue = 0.0;
  T_Vector moveStart, moveEnd;
  T_Matrix startMatrix;
  vrNode* startRoom = nullptr;
  // The frame clock's marks, in engine-clock milliseconds.
  double frameStart = 0.0;
  double pausedTime = 0.0;  // stopped in this frame by pause_clock/resume_clock
  double pauseStart = 0.0;
  vrNode* viewerSpace = nullptr;
  double collisionTime = 0.0;
  double eyeHeight = 1.5;
  std::string iniPath;
  std::string homeDirectory;
  std::string baseDirectory = ".\\";
  vrSceneMenu sceneMenu;
  vrEnvironment* ownEnvironment = nullptr;  // the scene layer's environment object
  double headingRate = 0.0, pitchRate = 0.0, forwardSpeed = 0.0, sideSpeed = 0.0;
  double pose[6] = {};  // x, y, z, heading, pitch, roll
  double headingOffset = 0.0;
  double frameLength = 0.1;   // seconds
  double absoluteTime = 0.0;  // seconds since the last restart
  int32_t mouseMode = 0;
  uint32_t navButtons = 0;
  TaskManager tasks{&absoluteTime};
  uint32_t renderOptions = 0;
  int32_t restartRequest = 0;
  int32_t collisionFlag = 1;
  int32_t fixedFrameTime = 0;  // ms; 0 = real time
  int32_t deviceNumber = 1;    // ENV numdev: the display device, counted from 1
  int32_t quitRequest = 0;     // the system application turns it into its exit flag
  int32_t running = 0;
  int32_t viewerMotionEnabled = 1;
  double pyramidX = 0.8, pyramidY = 0.6;
  double stereoSeparation = 0.0, stereoAngle = 0.0;
  double fadeLevel = 1.0;
  uint8_t fadeColour[3] = {0, 0, 0};
  int32_t paletteChangePending = 0;
  double pitchLimit = 314.15926;  // RENDER tanglimith

  // Environment values read from the configuration, handed to the scene layer's environment.
  struct Settings {
    int32_t skyShift = 0;
    double ambient = 0.3;
    int32_t detail = 100;
    double fogStart = 300.0, fogEnd = 900.0;
    int32_t fogColour = 8;
    double aspect = 1.0;
    double farRange = 100000.0;
    double nearDist = 1.0;
  } settings;

  // Orbit steering's own state, kept per application rather than per process.
  struct Orbit {
    uint32_t lastButtons = 0;
    double dragHeading = 0.0, dragPitch = 0.0;
    double headingVelocity = 0.0, pitchVelocity = 0.0;
    double lastHeadingOffset = 0.0, lastPitchOffset = 0.0;
    float scale = 20000.0f;
  } orbit;

  // Reads the keys of ENV, RENDER and INSTALL from the INI file.
  void read_configuration();

 private:
  void show_menu();
  class MenuOwner : public vrMenuOwner {
   public:
    explicit MenuOwner(vrApplication* a) : app(a) {}
    int on_menu_command(int code) override { return app->on_menu_command(code); }
    vrApplication* app;
  } menuOwner_{this};
};
