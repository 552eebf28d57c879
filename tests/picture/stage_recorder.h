// A scene application whose stages record what runs, for the frame and free-camera tests.
#pragma once

#include <string>
#include <vector>

#include "engine/app_fixture.h"
#include "engine/application.h"

struct StageRun {
  // The eye is -1 for entries that belong to no particular eye. The defaulted comparison covers
  // both fields, so whole run lists can be compared.
  int stage;
  int eye;
  bool operator==(const StageRun&) const = default;
};

class RecordingAppl : public vrApplication {
 public:
  // Draws into a 320 by 200 memory frame, which the base takes over.
  RecordingAppl() : vrApplication(std::make_unique<vrMemoryFrame>(320, 200), Configured{}) {}
  void begin_frame() override {
    vrApplication::begin_frame();
    runs.push_back({400, -1});
  }
  void move_viewer() override {
    runs.push_back({40, -1});
    // The hook runs after its stage is recorded, so it already sees that entry in runs. An empty
    // std::function would throw when called, hence the test.
    if (on_move) on_move(*this);
  }
  // The render overrides record without calling the base.
  void render_background() override { runs.push_back({30, eye}); }
  void render_world() override { runs.push_back({20, eye}); }
  void render_foreground() override { runs.push_back({10, eye}); }
  void end_frame() override {
    vrApplication::end_frame();
    runs.push_back({0, -1});
  }
  void restart_viewer() override { ++restarts; }
  bool write_screenshot(FILE* f) override {
    std::fputs("TGA", f);
    return true;
  }
  // Points into this object, so tests can change the factors between frames.
  float* view_factors() override { return factors; }
  void on_posted_value(uintptr_t value) override { delivered.push_back(value); }

  std::vector<StageRun> runs;
  std::function<void(RecordingAppl&)> on_move;
  int restarts = 0;
  std::vector<uintptr_t> delivered;
  float factors[2] = {0.6f, 0.8f};
};

// The system application started headless in a scratch folder.
class PictureFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    debug_capture = vrDebugCapture{};
  }
};
