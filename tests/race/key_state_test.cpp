// The driver's key state: held and one-frame keys, mouse axes, codes past the table and the
// hidden sequence's fall-back.
#include <gtest/gtest.h>

#include "engine/input.h"
#include "platform/keys.h"
#include "race/cockpit/key_state.h"

namespace {

KBMOQueueEntry key(int16_t message, int code) { return KBMOQueueEntry{message, 0, 0, int16_t(code)}; }

class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override { KeyTableInit(ks); }
  void press(int code) { GameInputMessage(ks, key(kbmo_key_down, code), screen); }
  void release(int code) { GameInputMessage(ks, key(kbmo_key_up, code), screen); }
  void move(int x, int y) { GameInputMessage(ks, KBMOQueueEntry{kbmo_mouse_move, int16_t(x), int16_t(y), 0}, screen); }
  KeyState ks;
  KeyInputScreen screen{640, 480, 18};
};

TEST_F(KeyStateTest, HeldKeysFollowTheKeyOneFrameKeysLastTheFrame) {
  struct Case {
    int code;
    bool held;
  };
  for (Case c : {Case{platform::vk::up, true}, Case{'H', true}, Case{'A', false}, Case{'V', false}}) {
    SCOPED_TRACE(c.code);
    // Pressed and released within one frame: a one-frame key still reads pressed, a held one not.
    press(c.code);
    release(c.code);
    EXPECT_EQ(ks.keys[c.code].state, c.held ? 0 : 1);
    KeyStateEndFrame(ks);
    EXPECT_EQ(ks.keys[c.code].state, 0);
    // Held across the frame's end: only the held key stays on.
    press(c.code);
    KeyStateEndFrame(ks);
    EXPECT_EQ(ks.keys[c.code].state, c.held ? 1 : 0);
    release(c.code);
    KeyStateEndFrame(ks);
  }
  EXPECT_EQ(ks.bindings[action_accelerate], &ks.keys[platform::vk::up]);
  EXPECT_EQ(ks.bindings[4], ks.bindings[5]);
}

TEST_F(KeyStateTest, MouseButtonsAndAxes) {
  GameInputMessage(ks, key(kbmo_lbutton_down, 0), screen);
  GameInputMessage(ks, key(kbmo_rbutton_down, 0), screen);
  EXPECT_EQ(ks.keys[256].state, 1);
  EXPECT_EQ(ks.keys[258].state, 1);
  GameInputMessage(ks, key(kbmo_lbutton_up, 0), screen);
  EXPECT_EQ(ks.keys[256].state, 0);

  move(320, 240);  // the centre
  EXPECT_FLOAT_EQ(ks.axes[1].value, 0.0f);
  EXPECT_FLOAT_EQ(ks.axes[2].value, 0.0f);
  move(320 + 160, 240);  // sensitivity 18 x scale 1/18: 160 pixels steer fully
  EXPECT_NEAR(ks.axes[1].value, 1.0f, 1e-4);
  move(320 - 80, 240);
  EXPECT_NEAR(ks.axes[1].value, -0.25f, 1e-4);
  move(320 + 400, 240 + 50);  // clamped, and the vertical axis divides by 100
  EXPECT_NEAR(ks.axes[1].value, 1.0f, 1e-4);
  EXPECT_NEAR(ks.axes[2].value, 0.25f, 1e-4);
  ks.axes[1].invert = 1;
  move(320 + 80, 240);
  EXPECT_NEAR(ks.axes[1].value, -0.25f, 1e-4);
}

TEST_F(KeyStateTest, CodesPastTheTableAreIgnored) {
  const KeyState before = ks;
  for (int code : {263, 264, 275, 1000, -1}) {
    press(code);
    release(code);
  }
  for (int i = 0; i < kKeyEntries; ++i) EXPECT_EQ(ks.keys[i].state, before.keys[i].state) << i;
}

TEST_F(KeyStateTest, DebugSequenceSwallowsContinuingKeysAndFallsBack) {
  const char* first = "JOYRIDE";
  for (int i = 0; first[i]; ++i) {
    KeyStateReset(ks);
    press(first[i]);
    // The first key and the stage's last are entered; those in between are swallowed.
    EXPECT_EQ(ks.keys[int(first[i])].state, i == 0 || i == 6 ? 1 : 0) << i;
  }
  EXPECT_EQ(ks.sequenceStep, kDebugStageOne);
  press('T');
  press('R');
  EXPECT_EQ(ks.sequenceStep, kDebugStageOne + 2);
  KeyStateReset(ks);
  press('Q');  // a wrong key in the second stage: back to its start, and entered
  EXPECT_EQ(ks.sequenceStep, kDebugStageOne);
  EXPECT_EQ(ks.keys[int('Q')].state, 1);
  for (const char* k = "TRIPLE"; *k; ++k) press(*k);
  EXPECT_EQ(ks.sequenceStep, kDebugStageTwo);
  press('X');  // never goes back once complete
  EXPECT_EQ(ks.sequenceStep, kDebugStageTwo);
  EXPECT_EQ(ks.keys[int('X')].state, 1);
}

TEST_F(KeyStateTest, ResetClearsHeldKeysToo) {
  press(platform::vk::up);
  ks.joystickEnabled = 1;
  KeyStateReset(ks);
  EXPECT_EQ(ks.keys[platform::vk::up].state, 0);
  KeyTableInit(ks);
  EXPECT_EQ(ks.joystickEnabled, 0);
  EXPECT_EQ(ks.axes[3].invert, 1u);
  EXPECT_EQ(ks.steerAxis, &ks.axes[3]);
}

}  // namespace
