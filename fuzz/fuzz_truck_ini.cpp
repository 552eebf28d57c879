// Fuzzes what truck.ini's values mean to the game (the INI syntax itself has its own target): the
// input is the file. The system application starts on it headless ([ENV] sizes, depth, stretch,
// devices; [RENDER] clear, statistics), a scene is made and run for two frames on its [ENV] and
// [RENDER] settings (frame time, stereo, fog, planes, pyramid), and the [EFFECTS] settings are read
// and a new game set up from them. A value out of its range is refused with a clear stop or taken
// within range; none crashes.
#include <cmath>
#include <cstdio>
#include <memory>

#include "fuzz/fuzz_common.h"
#include "platform/backend.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "net/net_sys_appl.h"
#include "scene/scene_appl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::init();
  fuzz::put_file("truck.ini", data, size);
  platform::set_backend(platform::Backend::headless);
  std::unique_ptr<vrNetSysAppl> sys;
  fuzz::survives([&] {
    sys = std::make_unique<vrNetSysAppl>("truck.ini");
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    if (!sys->InitInstance(1, argv)) return;
    FUZZ_EXPECT(sys->rootWindow && sys->rootWindow->width() > 0 && sys->rootWindow->height() > 0);
    {
      vrSceneAppl scene(ibRect{0, 0, 0, 0});
      scene.restart();
      for (int frame = 0; frame < 2; ++frame) scene.renderFrame();
      FUZZ_EXPECT(std::isfinite(scene.absoluteTime) && scene.frameLength >= 0.0);
      scene.stop();
    }
    GameSettings& s = game_settings();
    s = GameSettings{};
    load_game_settings(s, sys->iniPath.c_str(), sys->cres, false, sys->russian == 0);
    FUZZ_EXPECT(s.lastp.size() <= 8);
    CareerGame game("fuzz");
    game.setup_new_game(s.lastp.c_str());
    FUZZ_EXPECT(game.playerCount >= 1 && game.playerCount <= kCareerSlots);
    FUZZ_EXPECT(game.players[game.ownIndex].used());  // the driver from the settings races
    FUZZ_EXPECT(s.firstComputer + s.computerRacers <= kCareerSlots);
  });
  fuzz::survives([&] { sys.reset(); });
  game_settings() = GameSettings{};
  return 0;
}
