// The options' rules: binding a captured input, the input names, the video-mode probe cache and
// the settings screens' arithmetic.
#include <gtest/gtest.h>

#include <fstream>

#include "../engine/core_fixture.h"
#include "display/font.h"
#include "display/text.h"
#include "menus/menu_settings.h"
#include "menus/options_menu.h"
#include "menus/settings_screens.h"
#include "race/game_settings.h"
#include "race/game_text.h"

namespace {

MenuBindings defaults(int device) {
  MenuBindings b;
  init_default_bindings(b);
  b.device = device;
  return b;
}

}  // namespace

TEST(AssignCode, AConflictMovesTheWaitAndAnAxisBindsItsPartner) {
  // Brake (3) onto Acceleration's key: the wait moves to Acceleration.
  MenuBindings b = defaults(0);
  int waiting = 3;
  EXPECT_EQ(assign_code(b, waiting, b.codes[0].code[0]), 0);
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(b.codes[3].code[0], b.codes[0].code[0]);

  // Steer right (2) onto MouseX+: steer left (1) becomes MouseX-, and the partner is no conflict.
  b = defaults(1);
  b.codes[1].code[1] = 264;
  waiting = 2;
  EXPECT_EQ(assign_code(b, waiting, 264), -1);
  EXPECT_EQ(b.codes[2].code[1], 264);
  EXPECT_EQ(b.codes[1].code[1], 265);
  EXPECT_EQ(waiting, -1);

  struct Refused {
    int waiting, code;
  } refused[] = {{4, 264}, {-1, 65}, {5, 3}, {5, 276}, {40, 65}};
  for (const Refused& r : refused) {
    b = defaults(0);
    const MenuBindings before = b;
    int w = r.waiting;
    EXPECT_EQ(assign_code(b, w, r.code), -2) << r.waiting << " " << r.code;
    EXPECT_EQ(w, r.waiting);
    for (int a = 0; a < kBindingWords; ++a) EXPECT_EQ(b.codes[a].code[0], before.codes[a].code[0]);
  }
}

TEST(InputNames, KeysButtonsAndAxes) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {{8, "BkSp"},     {38, "\x80"},      {96, "Num 0"},   {120, "F9"},     {256, "LMouse"},
               {257, ""},       {262, "Joy B4"},   {265, "MouseX-"}, {268, "Joy A1+"}, {275, "Joy A4-"},
               {276, ""},       {-1, ""},          {65, "A"}};
  for (const Case& c : cases) EXPECT_STREQ(input_code_name(c.code), c.name) << c.code;
}

// A proportional font whose blank is much narrower than its letters, as ours is: padding the label
// to a count of characters puts the keys at different places, and cutting it at that count ate
// the end of the long Russian parking-brake label, whose key then ran straight on from it.
TEST(BindingRows, EveryKeyStartsInOneColumnBehindItsWholeLabel) {
  ibFont font;
  font.flags = kFontProportional;
  font.first = 32;
  font.last = 255;
  font.cellWidth = 8;
  font.widths.assign(256 - 32, 6);
  font.widths[0] = 2;  // the blank
  GameSettings& settings = game_settings();
  // The language is the whole process's: put it back however the test ends.
  struct Restore {
    int32_t english = game_settings().english;
    ~Restore() { game_settings().english = english; }
  } restore;
  for (int english : {1, 0}) {
    settings.english = english;
    const int column = binding_key_column(&font);
    for (const BindingRow& row : kBindingRows) {
      const char* label = game_text(row.text);
      const std::string text = binding_row_text(&font, label, "B", column);
      ASSERT_EQ(text.rfind(label, 0), 0u) << label;
      ASSERT_EQ(text.back(), 'B') << label;
      const int keyAt = font_string_width(&font, text.c_str(), int(text.size()) - 1);
      EXPECT_GE(keyAt, column) << label;
      EXPECT_LT(keyAt, column + 2) << label;
      EXPECT_GE(keyAt, text_width(&font, label) + 3 * 2) << label;
    }
  }
  // Without a font nothing has a width: one blank parts label and key.
  EXPECT_EQ(binding_row_text(nullptr, "Brake", "Ctrl", binding_key_column(nullptr)), "Brake Ctrl");
}

class ProbeCache : public CoreFixture {};

TEST_F(ProbeCache, AStoredAnswerIsUsedAndAnAbsentOneAskedOnceAndWritten) {
  std::ofstream("truck.ini") << "[EFFECTS]\nvpam=1\nvpss=0\npf=3\nvpsl=2\n";
  static int asked = 0;
  ModeQuery query = [](int, int, int, uint32_t flags, int* format, int* depth) {
    ++asked;
    EXPECT_TRUE(flags & 0x8000);
    *format = 3;
    *depth = 0;
    return 1;
  };
  ProbeAnswer a = probe_video_mode("vpam", 640, 480, 2, 0x7600, query);
  EXPECT_FALSE(a.works);
  EXPECT_EQ(a.depth, 3);
  a = probe_video_mode("vpsl", 800, 600, 1, 0x600, query);
  EXPECT_FALSE(a.works);
  EXPECT_EQ(a.depth, 5);
  a = probe_video_mode("vpss", 320, 200, 1, 0x600, query);
  EXPECT_TRUE(a.works);
  EXPECT_EQ(a.pixelFormat, 3);
  EXPECT_EQ(asked, 0);
  a = probe_video_mode("vpal", 800, 600, 2, 0x7600, query);
  EXPECT_TRUE(a.works);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(effects_long("vpal", -1), 0);
  a = probe_video_mode("vpal", 800, 600, 2, 0x7600, query);
  EXPECT_EQ(asked, 1);
}

TEST_F(ProbeCache, WithoutTruckIniTheDefaultsHold) {
  EXPECT_EQ(effects_long("video", 33), 33);
  EXPECT_EQ(effects_word("autgb", "on"), "on");
  EXPECT_EQ(effects_word("aicar", "4"), "4");
}

TEST(SettingsScreens, EffectSwitchesAndMusicLevel) {
  EXPECT_EQ(effect_switch(0x3FF, 0x01, false), 0x3FEu);
  EXPECT_EQ(effect_switch(0x000, 0x40, true), 0x40u);
  EXPECT_EQ(effect_switch(0x040, 0x40, true), 0x40u);
  EXPECT_FLOAT_EQ(music_level(0, 80), 0.0f);
  EXPECT_FLOAT_EQ(music_level(50, 50), 0.25f);
  EXPECT_FLOAT_EQ(music_level(150, 100), 1.0f);
}
