// The menus' rules that need no screen: picture names, driver file names, first-start settings,
// recording headers, saved-game rows, routes, movie paths, the recovery price, the default
// bindings and the list boxes' looks.
#include <gtest/gtest.h>

#include "menus/bindings.h"
#include "menus/driver_names.h"
#include "menus/game_start.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/menu_settings.h"
#include "menus/movie_task.h"
#include "menus/new_game_menu.h"
#include "menus/race_menu.h"
#include "menus/race_start.h"
#include "display/mask.h"
#include "engine/name_registry.h"
#include "engine/widgets/widget_list.h"
#include "engine/widgets/widget_scroll.h"
#include "race/game_settings.h"

#include <memory>
#include <vector>

namespace {

std::string joined(const ButtonNames& n) { return n.look[0] + " " + n.look[1] + " " + n.look[2] + " " + n.look[3]; }

}  // namespace

TEST(MenuPictures, NamesFollowLanguageMaskSetAndTheWException) {
  struct Case {
    ButtonNames names;
    const char* expected;
  } cases[] = {
      {picture_button_names("o\\ok_", false), "o\\ok_p.msk o\\ok_a.msk o\\ok_b.msk o\\ok_b.msk"},
      {picture_button_names("o\\ok_", true), "eo\\ok_p.msk eo\\ok_a.msk eo\\ok_b.msk eo\\ok_b.msk"},
      {picture_button_names("w\\ok1_", true), "w\\ok1_p.msk w\\ok1_a.msk w\\ok1_b.msk w\\ok1_b.msk"},
      {radio_button_names("w\\x_", true), "ew\\x_p.msk ew\\x_a.msk ew\\x_bp.msk ew\\x_b.msk"},
      {radio_button_names("n\\but0_", false), "n\\but0_p.msk n\\but0_a.msk n\\but0_bp.msk n\\but0_b.msk"},
      {toggle_button_names("ligh", true, 3), "e_m16\\ligh1.msk e_m16\\ligh3.msk e_m16\\ligh2.msk e_m16\\ligh4.msk"},
      {menu_button_names("exit_", false, 1), "r_msk\\exit_p.msk r_msk\\exit_a.msk r_msk\\exit_b.msk r_msk\\exit_b.msk"},
      {menu_button_names("save_", true, 2), "e_m15\\save_p.msk e_m15\\save_a.msk e_m15\\save_b.msk e_m15\\save_b.msk"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(c.names), c.expected);
}

TEST(DriverNames, OnlySafeFirstWordsOfEightCharactersNameAProfile) {
  struct Case {
    const char* typed;
    const char* word;
  } cases[] = {
      {"DRIVER", "DRIVER"},      {"two words", "two"},   {"abcdefghij", "abcdefgh"}, {"none", ""},
      {"", ""},                  {" lead", ""},          {"a/b", ""},                {"a\\b", ""},
      {"..", ""},                {"x..y", ""},           {".hidden", ""},            {"c:x", ""},
      {"ab\x01", ""},            {"\xc2\xce\xc4\xc8\xd2\xc5\xcb\xdc", "\xc2\xce\xc4\xc8\xd2\xc5\xcb\xdc"},
      {"toolongname/../../etc", "toolongn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver_file_word(c.typed), c.word) << c.typed;
    EXPECT_EQ(driver_profile_path(c.typed), *c.word ? std::string(c.word) + ".pl" : "") << c.typed;
  }
  EXPECT_EQ(driver_file_word(nullptr), "");
}

TEST(FirstStart, EffectsFollowTheProcessor) {
  EXPECT_EQ(first_start_effects(true), 1023u);
  EXPECT_EQ(first_start_effects(false), 973u);
  struct Case {
    uint32_t features;
    int fast;
  } cases[] = {{0x100, 1}, {0x005, 0}, {0x006, 1}, {0x105, 1}, {0x000, 0}, {0xF00 & ~0x100u, 0}};
  for (const Case& c : cases) EXPECT_EQ(is_fast_cpu(c.features), c.fast) << std::hex << c.features;
}

TEST(Recordings, HeaderGivesRaceModeAndRain) {
  struct Case {
    int32_t header, rainBefore, mode, rainAfter;
  } cases[] = {
      // A dry recording is dry whatever the race before it was.
      {1402, 0, 402, 1}, {402, 0, 402, 0}, {402, 1, 402, 0}, {401, 1, 401, 0},
      {1406, 0, 0, 1},   {406, 0, 0, 0},   {0, 0, 0, 0},     {-5, 0, 0, 0},
      // Past 1999 the replay scene plays nothing: the menus must not start it either.
      {2402, 0, 0, 1},   {7405, 0, 0, 1},  {1000401, 0, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t rain = c.rainBefore;
    EXPECT_EQ(recording_race_mode(c.header, rain), c.mode) << c.header;
    EXPECT_EQ(rain, c.rainAfter) << c.header;
  }
}

TEST(SavedGames, RowsKeepTheirSlotsPastBlankNames) {
  SlotNames names;
  names.fill("none");
  names[9] = "alpha";
  names[8] = "       ";
  names[7] = "beta x";
  const std::vector<SavedGameRow> rows = saved_game_rows(names);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].name, "alpha");
  EXPECT_EQ(rows[0].slot, 9);
  EXPECT_EQ(rows[1].name, "beta");
  EXPECT_EQ(rows[1].slot, 7);
  EXPECT_EQ(rows[8].slot, 0);
}

TEST(Routes, FolderAndRaceAgree) {
  struct Case {
    int32_t mode;
    const char* folder;
    const char* scene8;
  } cases[] = {{401, "trial\\", "trial.b3d"},   {402, "circuit\\", "circ.b3d"}, {403, "night\\", "night.b3d"},
               {404, "count\\", "count.b3d"},   {405, "mount\\", "mount.b3d"}};
  for (const Case& c : cases) {
    const RouteFiles* r = route_files(c.mode);
    ASSERT_NE(r, nullptr) << c.mode;
    EXPECT_STREQ(r->folder, c.folder);
    EXPECT_STREQ(r->scene8, c.scene8);
  }
  EXPECT_EQ(route_files(400), nullptr);
  EXPECT_EQ(route_files(406), nullptr);
}

TEST(Movies, PathsByMode) {
  EXPECT_EQ(movie_path(0, ".", "e:"), ".\\intro.avi");
  EXPECT_EQ(movie_path(1, ".", "e:"), "e:\\circuit.avi");
  EXPECT_EQ(movie_path(2, ".", "e:"), "e:\\truckage.avi");
  EXPECT_EQ(movie_path(3, ".", "e:"), "e:\\trial.avi");
  EXPECT_EQ(movie_path(4, ".", "e:"), "");
}

TEST(Recovery, CostsFiveHundredAndNeedsThem) {
  int32_t money = 500;
  EXPECT_TRUE(pay_recovery(money));
  EXPECT_EQ(money, 0);
  money = 499;
  EXPECT_FALSE(pay_recovery(money));
  EXPECT_EQ(money, 499);
}

TEST(Bindings, MouseAndJoystickDefaultsDifferInTheDrivingActions) {
  MenuBindings b;
  init_default_bindings(b);
  const uint16_t mouse[4] = {256, 265, 264, 258}, joystick[4] = {271, 269, 268, 270};
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(b.codes[a].code[1], mouse[a]);
    EXPECT_EQ(b.codes[a].code[2], joystick[a]);
  }
  for (int a = 4; a < kBindingWords; ++a) {
    EXPECT_EQ(b.codes[a].code[1], b.codes[a].code[0]) << a;
    EXPECT_EQ(b.codes[a].code[2], b.codes[a].code[0]) << a;
  }
  EXPECT_EQ(b.codes[0].code[0], 38);  // accelerate: the up arrow
}

// The menus' list boxes (the connection screen's services, the driver list) write the chosen entry
// in the focused look's text colour and the others in the normal look's: with the menu looks the
// two differ, so that the choice shows, on the same ground.
TEST(ListBoxes, TheChosenEntryStandsOutInTheMenuLooks) {
  fill_menu_looks();
  const std::unique_ptr<itListBox> list(make_list_box(40, 130, 240, 100));
  EXPECT_NE(list->looks[1].textColour, list->looks[0].textColour);
  // The list draws its chosen entry with its second look: that one carries the focused colour.
  EXPECT_EQ(list->looks[1].textColour, menu_resources().looks[0].textColour);
  EXPECT_EQ(list->looks[0].textColour, menu_resources().looks[1].textColour);
  EXPECT_EQ(list->looks[1].colour, list->looks[0].colour);
  EXPECT_EQ(list->looks[1].light, list->looks[0].light);
  EXPECT_EQ(list->looks[1].dark, list->looks[0].dark);
}

// A slider's track and its three parts each show their own picture: the arrows and the thumb are
// small squares, and with the track's picture they drew long strips over one another; the left
// arrow's picture stands on the near arrow, which sits at the left end.
TEST(ScrollBars, TheTrackAndEachPartKeepTheirOwnPictures) {
  std::vector<std::unique_ptr<ibMask>> pictures;
  // The names go before the pictures, and the video word comes back, whichever way the test ends.
  struct Restore {
    void* owner;
    int32_t video = game_settings().video;
    ~Restore() {
      name_registry().remove_owner(owner);
      game_settings().video = video;
    }
  } restore{&pictures};
  game_settings().video = 0x21;  // the software renderer: the 8-bit mask set, folder "msk"
  const char* names[8] = {"msk\\scrb0.msk", "msk\\scrb1.msk", "msk\\scrl0.msk", "msk\\scrl1.msk",
                          "msk\\scrc0.msk", "msk\\scrc1.msk", "msk\\scrr0.msk", "msk\\scrr1.msk"};
  resolve_reference& registry = name_registry();
  void* const before = registry.owner();
  registry.set_owner(&pictures);
  // A world loaded earlier in this process may have registered them already: its win then.
  for (const char* name : names)
    if (!find_menu_mask(name)) {
      pictures.push_back(std::make_unique<ibMask>(name));
      registry.add(name, pictures.back().get());
    }
  registry.set_owner(before);

  fill_menu_looks();
  int16_t level = 150;
  const std::unique_ptr<itScrollBar> bar(make_scroll_bar("LEVEL", &level, 7));
  EXPECT_EQ(level, 100);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->looks[i].mask, find_menu_mask(names[i & 1])) << i;
  // The label is written in the state templates' text colours, not in the black of an empty look.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->looks[i].textColour, menu_resources().looks[i].textColour) << i;
  EXPECT_NE(bar->looks[0].textColour, 0u);
  struct Part {
    int id;
    int picture;
  } parts[] = {{itScrollBar::kNearArrow, 2}, {itScrollBar::kThumb, 4}, {itScrollBar::kFarArrow, 6}};
  for (const Part& p : parts) {
    itItem* item = bar->part(p.id);
    ASSERT_NE(item, nullptr) << p.id;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(item->looks[i].mask, find_menu_mask(names[p.picture + (i & 1)])) << p.id << " " << i;
  }
}
