// The driver's input state: default bindings, frame ends, the input message handler and the
// hidden debug key sequence.
#include "race/cockpit/key_state.h"

#include <algorithm>

#include "engine/input.h"
#include "platform/keys.h"

namespace {

namespace vk = platform::vk;

// `action` indexes the bindings and `key` the key table. A held key keeps its state until key up;
// another is a pulse that KeyStateEndFrame clears.
struct DefaultBinding {
  int action;
  int key;
  bool held;
};

// Action, key, held: the table the options screens restore.
constexpr DefaultBinding kDefaults[] = {
    {0, vk::up, true},       {1, vk::left, true},      {2, vk::right, true},      {3, vk::down, true},
    {4, vk::control, true},  {5, vk::control, true},   {6, 'A', false},           {7, 'Z', false},
    {8, 'S', false},         {9, 'X', false},          {10, vk::oem_comma, true}, {11, vk::oem_period, true},
    {12, 'V', false},        {13, 'G', false},         {14, 'H', true},           {15, '7', false},
    {16, '8', false},        {17, 'B', false},         {18, vk::back, false},     {19, vk::home, false},
    {20, vk::end, false},    {21, vk::delete_, false}, {22, vk::next, false},     {23, 'M', false},
    {24, 'C', false},        {25, 'U', false},         {26, 'N', false},          {27, 'F', false},
    {28, vk::add, false},    {29, vk::subtract, false}, {30, vk::tab, false},     {31, vk::f1 + 1, false},
    {32, vk::f1 + 2, false}, {33, 'W', false},         {34, vk::f1, false},
};

// The hidden sequence: a first stage of seven keys, then a second of six, all keys no action is
// bound to by default, so that driving never swallows a key by chance.
constexpr char kStageOne[] = "JOYRIDE";
// Letters are compared directly with key codes, so they must be capitals. advance_debug_sequence
// indexes both strings by step, so their lengths must agree with kDebugStageOne and
// kDebugStageTwo.
constexpr char kStageTwo[] = "TRIPLE";

// Squaring with the sign kept makes the axis gentle near the centre. Clamping comes first, so the
// result stays within -1..1.
float mouse_axis(const KeyAxis& axis, float offset, float sensitivity, float divisor) {
  float v = offset * (sensitivity * axis.scale) / divisor;
  if (axis.invert) v = -v;
  v = std::clamp(v, -1.0f, 1.0f);
  return v > 0 ? v * v : -(v * v);
}

void set_entry(KeyState& ks, int code, uint8_t value) {
  // Codes past the table (or negative) index nothing: the platform may report more keys.
  if (code < 0 || code >= kKeyEntries) return;
  ks.keys[code].state = value;
}

}  // namespace

const BindingRow kBindingRows[33] = {
    {34, 109}, {25, 110}, {24, 111}, {26, 112}, {23, 113}, {29, 114}, {28, 115}, {18, 116}, {32, 117},
    {31, 118}, {30, 119}, {16, 120}, {15, 121}, {20, 122}, {19, 123}, {22, 124}, {21, 125}, {12, 126},
    {11, 127}, {10, 128}, {33, 129}, {14, 130}, {4, 131},  {9, 132},  {8, 133},  {13, 134}, {7, 135},
    {6, 136},  {17, 137}, {3, 138},  {0, 139},  {2, 140},  {1, 141},
};

KeyState& key_state() {
  static KeyState state = [] {
    KeyState ks;
    KeyTableInit(ks);
    return ks;
  }();
  return state;
}

void KeyTableInit(KeyState& ks) {
  // The held flag belongs to the key, not the action, so flags left by earlier bindings must go
  // before the defaults set theirs.
  for (KeyEntry& e : ks.keys) e.held = 0;
  std::fill(std::begin(ks.bindings), std::end(ks.bindings), nullptr);
  for (const DefaultBinding& d : kDefaults) {
    // Bindings point into the key table, so actions 4 and 5, both on control, share one entry and
    // one state.
    ks.bindings[d.action] = &ks.keys[d.key];
    if (d.held) ks.keys[d.key].held = 1;
  }
  // All axes are reset first; the scales and inversions below would be lost if this came after
  // them.
  for (KeyAxis& a : ks.axes) a = KeyAxis{};
  ks.axes[1].scale = ks.axes[2].scale = 0.0555556f;
  ks.axes[3].invert = ks.axes[4].invert = 1;
  ks.steerAxis = &ks.axes[3];
  ks.throttleAxis = &ks.axes[4];
  ks.viewerWords[0] = ks.viewerWords[1] = 0;
  ks.sequenceStep = 0;
  for (KeyEntry& e : ks.keys) e.state = 0;
  ks.joystickEnabled = 0;
}

// Call this once the frame's readers are done, since a pulse key pressed earlier would otherwise
// go unseen.
void KeyStateEndFrame(KeyState& ks) {
  for (KeyEntry& e : ks.keys)
    if (!e.held) e.state = 0;
}

// Held keys are cleared too, unlike at a frame's end. Bindings, axes and the sequence step stay as
// they are.
void KeyStateReset(KeyState& ks) {
  for (KeyEntry& e : ks.keys) e.state = 0;
  KeyStateEndFrame(ks);
}

// Returns whether the key may also act as a game key. From step 0, J passes and the O after it is
// swallowed; a wrong key then returns to step 0 and passes. A mistake in the second stage falls
// back only to that stage's start.
bool advance_debug_sequence(KeyState& ks, int key) {
  int& step = ks.sequenceStep;
  if (step < kDebugStageTwo) {
    const bool first = step < kDebugStageOne;
    const char* stage = first ? kStageOne : kStageTwo;
    const int base = first ? 0 : kDebugStageOne;
    if (key == stage[step - base])
      ++step;
    else
      step = base;
  }
  return step == 0 || step == 1 || step == kDebugStageOne || step == kDebugStageOne + 1 ||
         step == kDebugStageTwo;
}

void GameInputMessage(KeyState& ks, const KBMOQueueEntry& m, const KeyInputScreen& screen) {
  switch (m.message) {
    case kbmo_key_down:
      if (advance_debug_sequence(ks, m.key)) set_entry(ks, m.key, 1);
      return;
    case kbmo_key_up:
      // Key up leaves pulse keys alone, so a tap released within the same frame is still seen.
      if (m.key >= 0 && m.key < kKeyEntries && ks.keys[m.key].held) ks.keys[m.key].state = 0;
      return;
    // Button up clears the entry whatever its held flag, but without that flag a button kept down
    // lasts only until the frame's end.
    case kbmo_lbutton_down: ks.keys[256].state = 1; return;
    case kbmo_lbutton_up: ks.keys[256].state = 0; return;
    case kbmo_rbutton_down: ks.keys[258].state = 1; return;
    case kbmo_rbutton_up: ks.keys[258].state = 0; return;
    case kbmo_mouse_move: {
      const float s = float(screen.sensitivity);
      // The offset is from the window's centre: at width 640, x 400 and sensitivity 18 with the
      // default scale, 80 / 160 gives 0.5, squared to about 0.25. The divisors are fixed pixels,
      // so full deflection does not move out with window size.
      ks.axes[1].value = mouse_axis(ks.axes[1], m.x - screen.width * 0.5f, s, 160.0f);
      ks.axes[2].value = mouse_axis(ks.axes[2], m.y - screen.height * 0.5f, s, 100.0f);
      return;
    }
    default: return;
  }
}
