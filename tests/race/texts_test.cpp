// The in-game texts, the picture set and the catalogue built from them.
#include <gtest/gtest.h>

#include <cstring>

#include "physics/tech_data.h"
#include "platform/codepage.h"
#include "race/career/catalogue.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/race_truck.h"

namespace {

// Each test overwrites fields of the one settings object game_settings() returns by reference, so
// the fixture copies it whole before a test and puts it back afterwards.
class TextsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = game_settings(); }
  void TearDown() override { game_settings() = saved; }
  GameSettings saved;
};

TEST_F(TextsTest, LanguageSwitchAndRange) {
  game_settings().english = 1;
  EXPECT_STREQ(game_text(174), "DRIVER");
  EXPECT_STREQ(game_text(54), "Checkpoint %d");
  game_settings().english = 0;
  EXPECT_STREQ(game_text(174), "\xC2\xCE\xC4\xC8\xD2\xC5\xCB\xDC");  // ВОДИТЕЛЬ in code page 1251
  EXPECT_STREQ(game_text(43), "VALKYR");  // brand names stay in Latin letters
  // The numbers 55 and 77 lie between ones that have texts, yet give the same empty string as
  // numbers far out of range. The result must not be null, which EXPECT_STREQ tells apart from "".
  for (int i : {-1, 184, 100000, 55, 77}) EXPECT_STREQ(game_text(i), "") << i;
  // Where plain char is signed, the byte 0x84 would read as -124 and not match 132, hence the
  // cast.
  EXPECT_EQ(static_cast<unsigned char>(game_text(110)[0]), 0x84u);  // a glyph byte
}

// The network screens' texts in both languages, as the screens draw them: the Russian ones are
// written here in UTF-8 and compared in code page 1251.
TEST_F(TextsTest, TheNetworkScreensTexts) {
  const struct {
    int number;
    const char* english;
    const char* russian;
  } texts[] = {
      {166, "Looking for the server", "Поиск других серверов"},
      {167, "Waiting for other players.", "Ожидание других игроков."},
      {168, "Your current name is %s.", "Вы играете под именем %s."},
      {169, "Connected :", "Подсоединенные игроки:"},
      {170, "Looking for the server.", "Идет поиск сервера."},
      {171, "Your current name is %s.", "Вы играете под именем %s."},
      {172, "You are connected to server %s.", "Вы подсоединены к серверу %s."},
      {173, "    (station %d, player %d)", "    (station %d, player %d)"},
  };
  for (const auto& t : texts) {
    game_settings().english = 1;
    EXPECT_STREQ(game_text(t.number), t.english) << t.number;
    game_settings().english = 0;
    // The game's text is the side converted, so both strings are compared as UTF-8.
    EXPECT_EQ(platform::cp1251_to_utf8(game_text(t.number)), t.russian) << t.number;
  }
}

TEST_F(TextsTest, MaskSetByVideoWordAndPixelFormat) {
  GameSettings& s = game_settings();
  struct Case {
    int video, pf, set;
  };
  // Video word 33 gives set 1 for both pixel formats tried; under 34 the format decides, 3 giving
  // set 2 while 2 and 5 give set 3.
  for (Case c : {Case{33, 3, 1}, Case{33, 2, 1}, Case{34, 3, 2}, Case{34, 2, 3}, Case{34, 5, 3}}) {
    s.video = c.video;
    s.pf = c.pf;
    EXPECT_EQ(get_mask_set(), c.set) << c.video << " " << c.pf;
  }
  EXPECT_STREQ(mask_set_folder(2), "m15");
}

TEST_F(TextsTest, CatalogueInTheStartLanguage) {
  // The language is set before building because the good's name is compared below with
  // game_text(1) in that same language.
  game_settings().english = 0;
  const auto catalogue = build_catalogue();
  ASSERT_TRUE(catalogue->good(0));
  EXPECT_EQ(catalogue->good(1)->category, "Drinks");  // categories stay English
  EXPECT_STREQ(catalogue->good(1)->name.c_str(), game_text(1));
  EXPECT_EQ(catalogue->good(0)->price, 21);
  EXPECT_EQ(catalogue->good(20)->price, 22);
  EXPECT_EQ(catalogue->good(11)->price, 1860);
  EXPECT_EQ(catalogue->upgrade(0)->price, 15000);
  EXPECT_EQ(catalogue->truck(8)->code, "MS77H");
  EXPECT_EQ(catalogue->good(28), nullptr);
  EXPECT_EQ(catalogue->truck(-1), nullptr);
}

TEST_F(TextsTest, ModelsTheTechnicalDataLacksWrapToTheFirst) {
  // This count lies outside the settings the fixture restores, so the test puts it back itself.
  const int32_t saved_count = tech_model_count;
  tech_model_count = 3;
  EXPECT_EQ(usable_truck_model(2), 2);
  // With 3 models, 4 falls back to 0, not to the remainder 1.
  EXPECT_EQ(usable_truck_model(4), 0);
  EXPECT_EQ(usable_truck_model(-3), 0);
  tech_model_count = 0;
  EXPECT_EQ(usable_truck_model(5), 0);
  tech_model_count = saved_count;
}

}  // namespace
