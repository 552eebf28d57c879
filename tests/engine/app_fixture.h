// Test fixture for the system application: headless back-end, a scratch folder with truck.ini,
// an application object with its window, and probe shells that record what reaches them.
#pragma once

#include <memory>
#include <vector>

#include "core_fixture.h"
#include "engine/application.h"
#include "engine/input.h"
#include "engine/main_window.h"
#include "engine/sys_appl.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/window.h"

// A frame surface placed somewhere inside the root surface.
class PlacedFrame : public vrMemoryFrame {
 public:
  PlacedFrame(int l, int t, int w, int h) : vrMemoryFrame(w, h), l_(l), t_(t) {}
  int left() const override { return l_; }
  int top() const override { return t_; }
  void present() override {}  // a viewport of the root surface: the root's present shows it

 private:
  int l_, t_;
};

class Probe : public vrApplication {
 public:
  Probe(int l, int t, int w, int h, bool* deleted = nullptr)
      : vrApplication(std::make_unique<PlacedFrame>(l, t, w, h)), deleted_(deleted) {}
  ~Probe() override {
    if (deleted_) *deleted_ = true;
  }
  void draw() override {
    ++draws;
    seen_paused_time.push_back(sys_appl()->pausedTime);
    if (on_draw) on_draw(*this);
  }
  void on_message(KBMOQueueEntry& e) override { messages.push_back(e); }
  void on_keydown(KBMOQueueEntry& e) override { keydowns.push_back(e); }

  int draws = 0;
  std::vector<double> seen_paused_time;
  std::vector<KBMOQueueEntry> messages, keydowns;
  std::function<void(Probe&)> on_draw;

 private:
  bool* deleted_;
};

class CountingAppl : public vrSysAppl {
 public:
  using vrSysAppl::vrSysAppl;
  void frame_hook() override { ++frames; }
  int frames = 0;
};

class AppFixture : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    platform::set_backend(platform::Backend::headless);
    kbmo_queue_reset();
  }
  void TearDown() override {
    app.reset();
    kbmo_queue_reset();
    CoreFixture::TearDown();
  }
  // Builds and starts the application with the given truck.ini text (none when empty).
  CountingAppl& start(const std::string& ini = "", int argc = 1, const char* const* argv = nullptr) {
    if (!ini.empty()) write_file("truck.ini", ini);
    app = std::make_unique<CountingAppl>("truck.ini");
    static const char* const default_argv[] = {"haulway"};
    EXPECT_TRUE(app->InitInstance(argc, argv ? argv : default_argv));
    return *app;
  }
  static void key(int message, int code) { kbmo_queue_push({int16_t(message), 0, 0, int16_t(code)}); }
  static void mouse(int message, int x, int y) {
    kbmo_queue_push({int16_t(message), int16_t(x), int16_t(y), 0});
  }

  std::unique_ptr<CountingAppl> app;
};
