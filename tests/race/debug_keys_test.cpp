// The viewer's debug keys in a race played headless in process: locked until the hidden sequence
// is typed, then the truck's mark, the vehicle log and the vehicles' debug flags; and the hardware
// drawing flag copied into the truck's input every frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "race_fixture.h"
#include "race/game_settings.h"
#include "race/cockpit/key_state.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_seams.h"

namespace {

class DebugKeys : public RaceFixture {
 protected:
  // Locked, as a fresh program starts: the key state is the program's own, and a test before this
  // one in the same process may have left its hidden sequence typed.
  void SetUp() override {
    RaceFixture::SetUp();
    KeyTableInit(key_state());
  }
  void TearDown() override {
    VehicleDebugFlags = 1;
    KeyTableInit(key_state());
    game_settings().hardware = 0;
    RaceFixture::TearDown();
  }
  void press(int code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  }
  void type(const char* word) {
    for (const char* c = word; *c; ++c) press(*c);
  }
  static bool any_vehicle_log() {
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind("vehprn", 0) == 0) return true;
    return false;
  }
};

TEST_F(DebugKeys, TheSecondStageSwitchesTheLogAndTheVehicleFlags) {
  start();
  // The keys act once the start light has let the truck go.
  for (int i = 0; i < 300; ++i) frame();
  ASSERT_NE(player(), nullptr);
  auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(truck, nullptr);

  game_settings().hardware = 1;
  frame();
  EXPECT_EQ(player()->input.hardware_rendering, 1);

  // Locked: the keys do nothing.
  press('O');
  press('P');
  EXPECT_EQ(truck->debugMark, 0);
  EXPECT_EQ(VehicleDebugFlags, 1);

  type("JOYRIDE");
  press('O');
  EXPECT_EQ(truck->debugMark, 1);
  press('P');  // the second group is still locked
  EXPECT_EQ(VehicleDebugFlags, 1);

  type("TRIPLE");
  press('P');
  EXPECT_EQ(VehicleDebugFlags, 0);
  press('P');
  press('L');
  press('9');
  EXPECT_EQ(VehicleDebugFlags, 1 | 8 | 4);
  press('8');
  press('L');
  EXPECT_EQ(VehicleDebugFlags, 1);

  EXPECT_FALSE(any_vehicle_log());
  press('K');
  for (int i = 0; i < 5; ++i) frame();
  press('J');
  EXPECT_TRUE(any_vehicle_log());
}

// The truck's own log holds each frame's steps in order: the new pose with the step's flag, then the
// move's outcome with the placing and the spin it left.
TEST_F(DebugKeys, TheTrucksLogFollowsEachFrameFromTheNewPoseThroughTheMove) {
  start();
  for (int i = 0; i < 300; ++i) frame();
  auto* truck = dynamic_cast<_Vehicle*>(current_viewer()->vehicle);
  ASSERT_NE(truck, nullptr);
  type("JOYRIDE");
  type("TRIPLE");
  press('K');
  for (int i = 0; i < 5; ++i) frame();
  press('J');

  char name[32];
  std::snprintf(name, sizeof name, "vehprn%02d.log", int(truck->techIndex));
  std::ifstream in(name);
  ASSERT_TRUE(in) << name;
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(name);
  const char* steps[] = {"\nVEHICLE::RUN.[",
                         "\nVEHICLE::RUN.after make_new_Pos().(in.sharp_move_flag=",
                         ")\nnewM=\n",
                         "\nnewV= ",
                         "\nnewW= ",
                         "\nVEHICLE::RUN().after Move()",
                         "\ncollision_flag ",
                         "\nM=\n",
                         "\nW= "};
  size_t at = 0;
  for (const char* step : steps) {
    at = log.find(step, at);
    ASSERT_NE(at, std::string::npos) << "missing in order: " << step << "\n" << log.substr(0, 600);
  }
}

}  // namespace
