// The driver's input state: the key-state table the driving code polls, the action bindings into
// it, the mouse and joystick axes, and the hidden debug key sequence.
#pragma once

#include <cstdint>

struct KBMOQueueEntry;

// Entries 0..255 are virtual-key codes; 256 the left mouse button, 258 the right one, 259..262
// joystick buttons 1..4. Codes past the table (the analogue axis codes) are never indexes.
constexpr int kKeyEntries = 263;
constexpr int kActions = 35;
constexpr int kAxes = 7;
constexpr int kJoystickButtonEntry = 259;

// The key-binding list, top to bottom: the action and its text in the game's text table. The
// options screen binds through it and the race's key help lists it.
struct BindingRow {
  int action;
  int text;
};
extern const BindingRow kBindingRows[33];

// One analogue axis: value, sensitivity factor and invert switch.
struct KeyAxis {
  float value = 0.5f;
  float scale = 1.0f;
  uint32_t invert = 0;
};

struct KeyEntry {
  uint8_t state = 0;  // 1: counts as pressed this frame
  uint8_t held = 0;   // the key acts while held (state follows it); else a one-frame press
};

// Actions of the binding table.
enum KeyAction : int {
  action_accelerate = 0,
  action_left = 1,
  action_right = 2,
  action_brake = 3,
  action_gear_up = 6,
  action_gear_down = 7,
  action_look_left = 10,
  action_look_right = 11,
  action_change_camera = 12,
  action_horn = 14,
};

struct KeyState {
  KeyEntry keys[kKeyEntries];
  KeyEntry* bindings[kActions] = {};
  KeyAxis axes[kAxes];
  KeyAxis* steerAxis = nullptr;
  KeyAxis* throttleAxis = nullptr;
  int32_t viewerWords[2] = {};
  int32_t sequenceStep = 0;
  int32_t joystickEnabled = 0;

  // The state an action reads (0 for an unbound action or one outside the table).
  int action(int a) const { return a >= 0 && a < kActions && bindings[a] ? bindings[a]->state : 0; }
};

// The one key state of the program.
KeyState& key_state();

// Default bindings, held bytes and axes; clears every state, the sequence and the joystick flag.
void KeyTableInit(KeyState& ks);
// Clears every state, then ends the key frame.
void KeyStateReset(KeyState& ks);
// Releases the one-frame presses: every entry that is not held.
void KeyStateEndFrame(KeyState& ks);

// What the mouse axes are measured against: the screen's size and the sensitivity setting.
struct KeyInputScreen {
  int width = 640, height = 480;
  int sensitivity = 50;
};
// The input message handler: keys, mouse buttons and mouse axes into the key state.
void GameInputMessage(KeyState& ks, const KBMOQueueEntry& message, const KeyInputScreen& screen);

// The hidden sequence's steps: 7 unlocks the viewer's debug keys, 13 also the vehicle log.
constexpr int kDebugStageOne = 7, kDebugStageTwo = 13;
// Advances the sequence for a key down; true when the key is to be entered in the table.
bool advance_debug_sequence(KeyState& ks, int key);
