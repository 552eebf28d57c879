// The scene application on the display: the palette fade of its start and its stage passes.
#include <gtest/gtest.h>

#include "generated_world.h"
#include "display/image.h"
#include "display/palette.h"
#include "engine/app_fixture.h"
#include "picture/tga_picture.h"
#include "platform/window.h"
#include <filesystem>
#include "engine/name_registry.h"
#include "engine/sys_appl.h"
#include "scene/module.h"
#include "scene/names.h"
#include "scene/node.h"
#include "scene/palette_tasks.h"
#include "scene/scene_appl.h"
#include "tools/worldgen/worldgen.h"

namespace {

class SceneAppl : public AppFixture {
 protected:
  // The system application with the display device's services, as the game starts it.
  void start_display(const std::string& ini) {
    write_file("truck.ini", ini);
    app = std::make_unique<CountingAppl>("truck.ini");
    install_scene_font_services();
    static const char* const argv[] = {"haulway"};
    ASSERT_TRUE(app->InitInstance(1, argv));
  }
};

TEST_F(SceneAppl, TheSceneFadesInFromItsFadeColourOverTheFadeLevelInSeconds) {
  start_display("[ENV]\ndebugtime=100\n");
  auto* scene = new vrSceneAppl();
  app->set_application(scene);
  scene->make_code_scene(0, 0, 0, 0);
  scene->create_viewer();
  const int grey = scene->module->palettes[0]->colours[200][0];
  ASSERT_GT(grey, 0);
  struct Step {
    int frames;
    int expected;  // entry 200's red after the frames
  };
  // The fade starts at the first frame's time (0.1 s) and blends by 255 - elapsed x 255.
  const Step steps[] = {{1, (grey * 0) >> 8}, {5, (grey * (255 - 127)) >> 8}, {6, grey}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.frames; ++i) scene->renderFrame();
    EXPECT_NEAR(scene->get_palette()->colours[200][0], s.expected, 1) << s.frames;
  }
  EXPECT_EQ(palette_task->priority, 399);
  EXPECT_EQ(light_effect->count_requests(), 0);  // added, not started
}

// What the view distance cuts off of the world leaves the page under the panorama, and a view
// pitched up (or a window taller than twice the picture) leaves it over the panorama: the scene's
// environment fills them with the panorama's bottom and top colours, not the clear colour of the page.
TEST_F(SceneAppl, ThePanoramaGoesOnAboveAndBelowInItsEdgeColours) {
  start_display("[ENV]\ndebugtime=100\n");
  auto* scene = new vrSceneAppl();
  app->set_application(scene);
  scene->make_code_scene(0, 0, 0, 0);
  scene->create_viewer();
  // An 8 x 4 picture: its top row 20 + x, its middle rows 30, its bottom row 40 + x.
  auto picture = std::make_unique<ibImage>(8, 4, 1);
  for (int i = 0; i < 8 * 4; ++i) picture->pixels[i] = uint8_t(i < 8 ? 20 + i : i < 8 * 3 ? 30 : 40 + i % 8);
  picture->flags |= kImageLoaded;
  scene->module->backgrounds.push_back(std::move(picture));
  scene->env.background = 0;
  scene->render_background();
  const ibSurface* s = scene->surface->surface();
  struct Edge {
    int row;
    int colour;  // the picture's top-left or bottom-left pixel
  };
  for (Edge e : {Edge{0, 20}, Edge{s->height / 4, 20}, Edge{s->height - 1, 40}})
    for (int x : {0, s->width / 2, s->width - 1}) EXPECT_EQ(s->page()[e.row * s->pitch + x], e.colour) << e.row << " " << x;
}

// A fade of no length cannot divide its time: it shows its end at once, the full colour when fading
// towards it and the palette as it is when fading away from it.
TEST_F(SceneAppl, AFadeOfNoLengthShowsItsEndAtOnce) {
  start_display("[ENV]\ndebugtime=100\n");
  auto* scene = new vrSceneAppl();
  app->set_application(scene);
  scene->make_code_scene(0, 0, 0, 0);
  scene->create_viewer();
  for (int i = 0; i < 12; ++i) scene->renderFrame();  // the start's fade is over
  const int grey = scene->module->palettes[0]->colours[200][0];
  for (int direction : {1, 0}) {
    palette_task->launch(scene, 200, 200, 0, 0, 0, 0.0f, direction);
    scene->renderFrame();
    EXPECT_EQ(scene->get_palette()->colours[200][0], direction ? 0 : grey) << direction;
  }
}

TEST_F(SceneAppl, TheWindowFollowsTheRootThroughAModeChange) {
  start_display("");
  auto* scene = new vrSceneAppl();
  app->set_application(scene);
  EXPECT_EQ(scene->surface->width(), 320);
  app->change_video_mode(640, 480, 1, -1);
  EXPECT_EQ(scene->surface->width(), 640);
  EXPECT_EQ(scene->width(), 640);
  ASSERT_NE(scene->roomContext, nullptr);
  EXPECT_EQ(static_cast<void*>(scene->context), static_cast<void*>(scene->roomContext.get()));
}

TEST_F(SceneAppl, StatisticsOverlayDrawsOnlyWithFullStatisticsAndTheMenuFont) {
  test_world::copy_default_world(".");  // for menu.fon
  struct Case {
    const char* setting;
    int returned;  // from row 150
  };
  for (Case c : {Case{"off", 150}, Case{"on", 150}, Case{"full", 60}}) {
    start_display(std::string("[RENDER]\nstatistic=") + c.setting + "\n");
    ASSERT_NE(app->menuFont, nullptr);
    auto* scene = new vrSceneAppl();
    app->set_application(scene);
    EXPECT_EQ(scene->statistics(app->rootWindow, 150), c.returned) << c.setting;
    app.reset();
  }
}

TEST_F(SceneAppl, UnloadingItsOwnModuleShutsTheSoundDownAndEmptiesTheNameRegistry) {
  static int shutdowns;
  shutdowns = 0;
  vrSoundServices sound;
  sound.open_device = []() -> const char* { return nullptr; };
  sound.shutdown = [] { ++shutdowns; };
  vrSysAppl::set_sound_services(sound);
  start_display("[ENV]\nsound=on\n");
  ASSERT_EQ(app->soundOn, 1);
  auto* scene = new vrSceneAppl();
  app->set_application(scene);
  scene->make_code_scene(0, 0, 0, 0);
  vrModule* own = scene->module;
  void* waiting = nullptr;
  scene_refer("$$Later", &waiting);  // a reference that nothing answers

  // A module shown on loan is only forgotten: its names and the sound stay.
  scene->flags |= window_shared_module;
  scene->unload_scene();
  EXPECT_EQ(scene->module, nullptr);
  EXPECT_EQ(shutdowns, 0);
  EXPECT_EQ(scene_find("r_obs"), own->spaceRoots);

  scene->flags &= ~window_shared_module;
  scene->module = own;
  scene->unload_scene();
  EXPECT_EQ(shutdowns, 1);
  EXPECT_TRUE(scene->modules.empty());
  EXPECT_EQ(scene_find("r_obs"), nullptr);
  EXPECT_EQ(name_registry().pending(), nullptr);
  vrSysAppl::set_sound_services({});
}

}  // namespace

namespace {

// The frame-rate read-out at the bottom left of a scene that fills the screen (its screenshot shows
// it), with statistics on only.
TEST_F(SceneAppl, FrameRateShowsWhenStatisticsAreOn) {
  test_world::copy_default_world(std::filesystem::current_path());  // the route and the menu font
  auto shot = [&](const char* statistic) {
    start_display(std::string("[ENV]\nxres=640\nyres=480\n[RENDER]\nstatistic=") + statistic + "\n");
    auto* scene = new vrSceneAppl();
    app->set_application(scene);
    scene->load_scene("circuit\\", "circ.b3d", 0);
    scene->create_viewer();
    for (int i = 0; i < 3; ++i) app->step();
    std::filesystem::remove_all("F5DIR");
    debug_capture.screenshotCounter = 0;
    scene->take_screenshot(".\\F5DIR");
    Picture p;
    EXPECT_TRUE(p.read(read_file("F5DIR/photo000.tga"))) << statistic;
    app.reset();
    return p;
  };
  const Picture off = shot("off"), on = shot("on");
  ASSERT_EQ(on.rgb.size(), off.rgb.size());
  auto differs = [&](double x0, double y0, double x1, double y1) {
    int changed = 0;
    for (int y = int(y0 * on.height); y < int(y1 * on.height); ++y)
      for (int x = int(x0 * on.width); x < int(x1 * on.width); ++x)
        for (size_t k = 0; k < 3; ++k)
          changed += on.rgb[(size_t(y) * size_t(on.width) + size_t(x)) * 3 + k] !=
                     off.rgb[(size_t(y) * size_t(off.width) + size_t(x)) * 3 + k];
    return changed;
  };
  EXPECT_GT(differs(0.1, 0.8, 0.6, 1.0), 50);
  EXPECT_EQ(differs(0.0, 0.0, 1.0, 0.3), 0);
}

}  // namespace

namespace {

// What the scene's windscreen makers were asked for.
struct GlassCalls {
  int drops = 0, lights = 0;
  double rate = 0.0;
  vrNode *first = nullptr, *second = nullptr;
};
GlassCalls glass_calls;

class CountedTask : public Task {};

// As the effects do, the task joins the scene's task manager as it is made.
Task* counted(vrSceneAppl& scene) {
  auto* task = new CountedTask();
  scene.tasks.add(task);
  return task;
}

Task* count_drops(vrSceneAppl& scene, double rate, vrNode* first, vrNode* second) {
  ++glass_calls.drops;
  glass_calls.rate = rate;
  glass_calls.first = first;
  glass_calls.second = second;
  return counted(scene);
}
Task* count_light(vrSceneAppl& scene) {
  ++glass_calls.lights;
  return counted(scene);
}

int requested(vrSceneAppl* scene) {
  int n = 0;
  for (Element* e = scene->tasks.tasks; e; e = e->next)
    if (auto* t = dynamic_cast<CountedTask*>(e)) n += t->count_requests() > 0 ? 1 : 0;
  return n;
}

}  // namespace

// The module's "drops" and "lightonglass" lines start their tasks on a glass overlay only: the
// drops' rate and two objects from the line's words (an object the scene lacks given as none), the
// light's words unread; each task posted. Other lines start nothing.
TEST_F(SceneAppl, TheWindscreenLinesStartTheirTasksOnAGlassOverlayOnly) {
  start_display("[ENV]\ndebugtime=100\n");
  GlassEffectMakers& makers = glass_effect_makers();
  const GlassEffectMakers kept = makers;
  makers.drops = count_drops;
  makers.light = count_light;
  auto* scene = new vrSceneAppl();
  app->set_application(scene);
  scene->make_code_scene(0, 0, 0, 0);
  vrNodeSpace blade;
  static int tag;
  void* const owner = name_registry().owner();
  name_registry().set_owner(&tag);
  name_registry().add("GlassTestBlade", &blade, NameKind::node);
  name_registry().set_owner(owner);
  vrModule& m = *scene->module;
  m.effectNames = {"drops", "lightonglass", "thunder"};
  m.effectParameters.clear();
  m.effectParameters.push_back(std::make_unique<std::string>("35.5 GlassTestBlade NoSuchNode"));
  m.effectParameters.push_back(std::make_unique<std::string>("1 2 3 4"));
  m.effectParameters.push_back(std::make_unique<std::string>("1"));

  glass_calls = {};
  scene->create_viewer();
  EXPECT_EQ(glass_calls.drops + glass_calls.lights, 0) << "no glass, no windscreen effects";

  scene->glassOverlay = std::make_unique<GlassOverlay>();
  scene->restart();
  EXPECT_EQ(glass_calls.drops, 1);
  EXPECT_EQ(glass_calls.lights, 1);
  EXPECT_DOUBLE_EQ(glass_calls.rate, 35.5);
  EXPECT_EQ(glass_calls.first, &blade);
  EXPECT_EQ(glass_calls.second, nullptr);
  EXPECT_EQ(requested(scene), 2);
  makers = kept;
  name_registry().remove_owner(&tag);
}

// A line is read to its 70th character: a name that runs past it is cut there.
TEST(DropsLine, ReadsTheRateAndTwoNamesWithinSeventyCharacters) {
  const std::string longName(80, 'w');
  struct Case {
    const char* text;
    double rate;
    std::string first, second;
  };
  const std::string cut = "50 A " + longName;
  const Case cases[] = {
      {"50 Wiper WiperSpace", 50.0, "Wiper", "WiperSpace"},
      {"  20.5   a  b  c", 20.5, "a", "b"},
      {"7", 7.0, "", ""},
      {cut.c_str(), 50.0, "A", longName.substr(0, 65)},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const DropsLine line = read_drops_line(&text);
    EXPECT_DOUBLE_EQ(line.rate, c.rate) << c.text;
    EXPECT_EQ(line.first, c.first) << c.text;
    EXPECT_EQ(line.second, c.second) << c.text;
  }
  EXPECT_DOUBLE_EQ(read_drops_line(nullptr).rate, 0.0);
}
