// The driver profile file: its byte layout, saves that touch one slot and survive an interrupted
// write, and short or damaged files that load what they hold and refuse the rest.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "race/career/career.h"
#include "race/career/catalogue.h"
#include "engine/le_bytes.h"
#include "race/career/profile_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/haulway-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = profile_path(dir_, "DRIVER");
  }
  void TearDown() override { fs::remove_all(dir_); }

  Bytes read() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void write(const Bytes& b) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }

  // A file made by hand from the layout: slot 3 holds a game "cup" of two drivers, the 8-character
  // "ABCDEFGH" (unterminated) and "JOHN"; every other slot is "none"; the bindings follow.
  static Bytes fixture() {
    Bytes b(kProfileBytes, 0);
    for (int s = 0; s < 20; ++s) std::memcpy(&b[2008 * s], "none", 4);
    uint8_t* slot = &b[2008 * 3];
    std::memcpy(slot, "cup\0\0\0\0\0", 8);
    put_le32(slot + 8, 2);
    put_le32(slot + 12, 1);
    put_le32(slot + 16, 1);
    put_le32(slot + 20, 0);
    for (int d = 0; d < 8; ++d) std::memcpy(slot + 24 + 180 * d, "none", 4);
    uint8_t* a = slot + 24;
    std::memcpy(a, "ABCDEFGH", 8);
    put_le_float(a + 8, 0.25f);
    put_le32(a + 168, 41000);
    put_le32(a + 172, 5);
    put_le32(a + 176, 0x50);
    uint8_t* j = slot + 24 + 180;
    std::memcpy(j, "JOHN", 4);
    put_le32(j + 168, 12345);
    put_le32(j + 172, 4);
    // Action 0: codes 38, 200 and 300 (300 is past every key and axis code).
    put_le32(&b[40160], 38u | (200u << 9) | (300u << 18));
    return b;
  }

  std::string dir_, path_;
};

TEST_F(ProfileFile, HandMadeFileLoadsAndASaveChangesOnlyItsSlot) {
  const Bytes original = fixture();
  write(original);
  std::unique_ptr<CareerGame> game;
  std::string error;
  ASSERT_TRUE(load_profile_slot(path_, 3, game, error)) << error;
  EXPECT_STREQ(game->name, "game");
  EXPECT_EQ(game->isNew, 0);
  EXPECT_EQ(game->playerCount, 2);
  EXPECT_EQ(game->humanCount, 1);
  EXPECT_EQ(game->arcade, 1);
  const CareerPlayer& a = game->players[0];
  EXPECT_STREQ(a.name, "ABCDEFGH");
  EXPECT_EQ(a.money, 41000);
  EXPECT_EQ(a.savedMoney, 41000);
  EXPECT_EQ(a.reportedMoney, 0);
  EXPECT_EQ(a.truck, 5);
  EXPECT_EQ(a.savedTruck, 5);
  EXPECT_EQ(a.upgrades, 0x50u);
  EXPECT_EQ(a.damageValues[0], 0.25f);
  EXPECT_EQ(game->players[1].index, 1);
  EXPECT_STREQ(game->players[7].name, "none");
  EXPECT_EQ(profile_slot_name(path_, 3), "cup");
  EXPECT_EQ(profile_slot_name(path_, 4), "none");

  // Empty slots load nothing and say nothing.
  EXPECT_FALSE(load_profile_slot(path_, 4, game, error));
  EXPECT_TRUE(error.empty());

  // Saved back into slot 7 under another name: slot 7 changes, every other byte stays.
  ASSERT_TRUE(load_profile_slot(path_, 3, game, error));
  std::strcpy(game->name, "second");
  ASSERT_TRUE(save_profile_slot(path_, 7, *game, error)) << error;
  const Bytes after = read();
  ASSERT_EQ(after.size(), original.size());
  for (size_t i = 0; i < after.size(); ++i)
    if (i < 2008 * 7 || i >= 2008 * 8) {
      ASSERT_EQ(after[i], original[i]) << "byte " << i;
    }
  // The copy holds the same drivers, the 8-character name still without a terminator.
  EXPECT_EQ(0, std::memcmp(&after[2008 * 7 + 8], &original[2008 * 3 + 8], 2008 - 8));
  EXPECT_EQ(0, std::memcmp(&after[2008 * 7], "second\0", 7));
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(ProfileFile, NewProfileHasTwentyEmptySlotsAndItsBindingsAndIsNeverReplaced) {
  BindingCodes codes[kBindingWords];
  codes[0] = {{38, 200, 275}};
  codes[34] = {{1, 2, 3}};
  std::string error;
  ASSERT_TRUE(create_profile(path_, codes, error)) << error;
  const Bytes made = read();
  ASSERT_EQ(made.size(), 40300u);
  for (int s = 0; s < 20; ++s) {
    EXPECT_EQ(0, std::memcmp(&made[2008 * s], "none", 5)) << s;
    EXPECT_EQ(0, std::memcmp(&made[2008 * s + 24 + 180 * 7], "none", 5)) << s;
  }
  EXPECT_EQ(get_le32(&made[40160]), 38u | (200u << 9) | (275u << 18));
  EXPECT_FALSE(create_profile(path_, codes, error));  // the name is taken: the old file stays
  EXPECT_EQ(read(), made);

  // Read back, a stored code past the key codes keeps what the table held.
  write(fixture());
  BindingCodes back[kBindingWords];
  back[0] = {{7, 7, 9}};
  ASSERT_TRUE(read_profile_bindings(path_, back));
  EXPECT_EQ(back[0].code[0], 38);
  EXPECT_EQ(back[0].code[1], 200);
  EXPECT_EQ(back[0].code[2], 9);
  ASSERT_TRUE(write_profile_bindings(path_, codes, error)) << error;
  EXPECT_EQ(get_le32(&read()[40160 + 4 * 34]), 1u | (2u << 9) | (3u << 18));
}

TEST_F(ProfileFile, NamesThatCannotNameAProfileAreRefused) {
  for (const char* bad : {"", "a/b", "a\\b", "c:", ".hidden", ".."}) EXPECT_EQ(profile_path(dir_, bad), "") << bad;
  EXPECT_EQ(profile_path("", "ANNA"), "ANNA.pl");
  EXPECT_EQ(profile_slot_of_row(0, false), 9);
  EXPECT_EQ(profile_slot_of_row(9, false), 0);
  EXPECT_EQ(profile_slot_of_row(0, true), 19);
}

TEST_F(ProfileFile, AFileWithoutBindingsSavesGamesButKeepsNoBindings) {
  Bytes b = fixture();
  b.resize(40160);
  write(b);
  std::unique_ptr<CareerGame> game;
  std::string error;
  ASSERT_TRUE(load_profile_slot(path_, 3, game, error));
  ASSERT_TRUE(save_profile_slot(path_, 19, *game, error)) << error;
  EXPECT_EQ(read().size(), 40160u);
  BindingCodes codes[kBindingWords];
  EXPECT_FALSE(read_profile_bindings(path_, codes));
  EXPECT_FALSE(write_profile_bindings(path_, codes, error));
  EXPECT_EQ(read().size(), 40160u);
}

TEST_F(ProfileFile, ShortAndDamagedSlots) {
  struct Case {
    const char* what;
    size_t at;  // offset within slot 3
    uint32_t value;
    const char* why;  // null: the slot still loads
  };
  const Case cases[] = {
      {"no drivers", 8, 0, "driver count"},
      {"nine drivers", 8, 9, "driver count"},
      {"no human", 12, 0, "human driver count"},
      {"more humans than drivers", 12, 3, "human driver count"},
      {"truck 9", 24 + 172, 9, "truck model"},
      {"truck -1 in an unused block", 24 + 180 * 5 + 172, 0xFFFFFFFFu, "truck model"},
      {"upgrade bit 7", 24 + 176, 0x80, "upgrade"},
      {"a NaN damage value", 24 + 8 + 4 * 39, 0x7FC00000u, "not a number"},
      {"an infinite damage value", 24 + 8, 0x7F800000u, "not a number"},
      {"bit 6 is an upgrade", 24 + 176, 0x40, nullptr},
  };
  for (const Case& c : cases) {
    Bytes b = fixture();
    put_le32(&b[2008 * 3 + c.at], c.value);
    write(b);
    std::unique_ptr<CareerGame> game;
    std::string error;
    const bool loaded = load_profile_slot(path_, 3, game, error);
    if (!c.why) {
      EXPECT_TRUE(loaded) << c.what << ": " << error;
      continue;
    }
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_EQ(game, nullptr) << c.what;
    EXPECT_NE(error.find(path_), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(profile_slot_name(path_, 3), "none") << c.what;
    EXPECT_TRUE(profile_slot_damaged(path_, 3)) << c.what;
    EXPECT_FALSE(profile_slot_damaged(path_, 4)) << c.what;
    // The other slots still load and a save elsewhere leaves the damaged slot as it was.
    game = std::make_unique<CareerGame>("other");
    game->add_player("P", 0);
    game->humanCount = 1;
    ASSERT_TRUE(save_profile_slot(path_, 0, *game, error)) << c.what;
    EXPECT_TRUE(load_profile_slot(path_, 0, game, error)) << c.what;
    EXPECT_EQ(0, std::memcmp(&read()[2008 * 3], &b[2008 * 3], 2008)) << c.what;
  }

  // A game name without a terminator in its 8 bytes.
  Bytes b = fixture();
  std::memcpy(&b[2008 * 3], "LONGNAME", 8);
  write(b);
  std::unique_ptr<CareerGame> game;
  std::string error;
  EXPECT_FALSE(load_profile_slot(path_, 3, game, error));
  EXPECT_NE(error.find("name"), std::string::npos);

  // Cut inside slot 3: the slots before it load, slot 3 reads as empty; a save there fills the gap.
  b = fixture();
  b.resize(2008 * 3 + 1000);
  write(b);
  EXPECT_FALSE(load_profile_slot(path_, 3, game, error));
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_FALSE(load_profile_slot(path_, 15, game, error));
  EXPECT_TRUE(error.empty()) << error;
  game = std::make_unique<CareerGame>("late");
  game->add_player("P", 0);
  game->humanCount = 1;
  ASSERT_TRUE(save_profile_slot(path_, 5, *game, error)) << error;
  EXPECT_EQ(read().size(), 2008u * 6);
  EXPECT_TRUE(load_profile_slot(path_, 5, game, error)) << error;
  EXPECT_EQ(profile_slot_name(path_, 4), "none");
}

TEST_F(ProfileFile, AFailedSaveKeepsTheOldFileAndSaysWhy) {
  CareerGame game("g");
  game.add_player("P", 0);
  game.humanCount = 1;
  std::string error;
  // No file: nothing is created, the caller hears why.
  EXPECT_FALSE(save_profile_slot(path_, 0, game, error));
  EXPECT_NE(error.find("Could not save the game to \"" + path_ + "\""), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path_));
  // A folder in the temporary copy's way: the rename cannot happen, the profile stays.
  write(fixture());
  fs::create_directory(path_ + ".tmp");
  EXPECT_FALSE(save_profile_slot(path_, 0, game, error));
  EXPECT_EQ(read(), fixture());
  fs::remove(path_ + ".tmp");
}

TEST_F(ProfileFile, MoneyPaidForCargoIsStoredWithTheMoney) {
  GoodsRecord good{"Drinks", "LEMONADE", 36.0, 0.06, 0.5, 21};
  CareerGame game("g");
  CareerPlayer* p = game.add_player("P", 0);
  game.humanCount = 1;
  p->money = 1000;
  p->cargo = {{&good, 100}};  // paid 2100 for it
  write(fixture());
  std::string error;
  ASSERT_TRUE(save_profile_slot(path_, 2, game, error));
  std::unique_ptr<CareerGame> back;
  ASSERT_TRUE(load_profile_slot(path_, 2, back, error));
  EXPECT_EQ(back->players[0].money, 3100);
}

TEST_F(ProfileFile, AKilledSaveLeavesTheProfileWholeAndLoadable) {
  const Bytes original = fixture();
  write(original);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CareerGame game("busy");
      CareerPlayer* p = game.add_player("P", 0);
      game.humanCount = 1;
      std::string error;
      for (int32_t money = 0;; ++money) {
        p->money = money;
        save_profile_slot(path_, 8, game, error);
      }
    }
    usleep(useconds_t(2000 + 700 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const Bytes now = read();
    ASSERT_EQ(now.size(), original.size()) << round;
    for (size_t i = 0; i < now.size(); ++i)
      if (i < 2008 * 8 || i >= 2008 * 9) {
        ASSERT_EQ(now[i], original[i]) << round << " byte " << i;
      }
    std::unique_ptr<CareerGame> game;
    std::string error;
    EXPECT_TRUE(load_profile_slot(path_, 3, game, error)) << error;
    // Slot 8 is either still empty or a whole save.
    if (std::memcmp(&now[2008 * 8], "none", 5) != 0) {
      EXPECT_TRUE(load_profile_slot(path_, 8, game, error)) << error;
    }
  }
}

}  // namespace
