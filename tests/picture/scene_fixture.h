// The system application started headless with the display device's services, for tests that
// build scene applications.
#pragma once

#include <filesystem>

#include "engine/app_fixture.h"
#include "scene/scene_appl.h"

class SceneFixture : public AppFixture {
 protected:
  // Uses the truck.ini in the scratch folder, an empty one when there is none.
  void start_display() {
    if (!std::filesystem::exists("truck.ini")) write_file("truck.ini", "");
    app = std::make_unique<CountingAppl>("truck.ini");
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    ASSERT_TRUE(app->InitInstance(1, argv));
  }
};
