// The options screen: display size and kind, the control device and the key bindings with a live
// capture of the next key, button or movement; OK checks the display mode against the probe,
// saves the bindings into the driver's profile and writes video and control.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menus/bindings.h"
#include "menus/menu_screen.h"
#include "race/cockpit/key_state.h"

class itRButton;
struct ibFont;


// The name of an input code ("" for a code without one).
const char* input_code_name(int code);

// Binds a captured code to the waiting row's action in the device's table. Returns -2 when
// nothing was bound (no row waits, a code without a name, an axis for an action past 3), else the
// conflicting action that now waits, or -1. An axis code also binds the partner action (0 with 3,
// 1 with 2) to the opposite direction.
int assign_code(MenuBindings& b, int& waiting, int code);

// A binding row's text: the whole label, then blanks up to the key column (at least one), then
// the key's name, so that every row's key begins at the same place in a proportional font.
// The column is the widest label of the rows plus three blanks (binding_key_column).
std::string binding_row_text(const ibFont* font, const char* label, const char* key, int column);
int binding_key_column(const ibFont* font);

// The hardware kind `hardacc` offers: "on" gives 1 when the display layer's device word is 3 (the
// hardware drawing device is open), 2 when it is 2 (full screen), else 0; "accel2" gives 2.
int hardware_kind(const std::string& hardacc, int deviceWord);
// The display layer's device word: 3 with the hardware drawing device open, else the driver kind.
int display_device_word();

// What the joystick capture remembers between two polls.
struct JoystickCapture {
  int buttons = 0;         // the buttons down at the last poll
  bool axesHeld = false;   // axes ignored until the stick is back near its centre
};
// One poll of the joystick while a row waits: a newly pressed button 1..4 gives 259..262; else the
// axis furthest from its centre, once past 0.25, gives its code in its direction; -1 for nothing.
int joystick_capture_code(JoystickCapture& capture, const double axes[4], int buttons);

class HardMenu : public MenuScreen {
 public:
  HardMenu();
  // Shows the screen and keeps what it shows, so that Escape can put it back.
  void open() override;
  void on_event(int code) override;
  void on_message(KBMOQueueEntry& message) override;
  void redraw(ibSurface* surface) override;

  int waiting = -1;
  bool works[6] = {};
  int probeDepth[6] = {};
  int32_t hardwareKind = 0;
  int32_t video = 33;
  int32_t vmode = 1;
  itRButton* rows[33] = {};
  itParent* sizeGroup = nullptr;
  itParent* kindGroup = nullptr;
  // The notice box's reset: medium size in the wide picture, software, video word 33.
  void reset_video();
  // A video word (its size and whether the picture is full) and the hardware flag into the
  // screen's word and radios; the renderer kind follows the hardware flag.
  void take_video(int32_t word, bool hardware);
  // A control device (0 keyboard, 1 mouse, 2 joystick) into the bindings and the device radios.
  void take_device(int device);
  int lastMouseX = -1, lastMouseY = -1;
  bool mouseSettled = true;
  JoystickCapture joystick;
  itParent* deviceGroup = nullptr;
  // The joystick capture of the redraw: polled while a row waits with the joystick chosen.
  void poll_joystick();

 private:
  // What the screen showed when it was opened: Escape restores it.
  struct Kept {
    MenuBindings bindings;
    int32_t video = 33;
    int32_t hardware = 0;
  } kept;
  void capture(int code);
  void ok();
};

// The notice box: a two- or three-line notice with OK.
class MessMenu : public MenuScreen {
 public:
  MessMenu();
  void show_message(int number);
  // A notice of its own lines (at most three); OK leads to `back`, or without one to the main menu.
  void show_lines(std::vector<std::string> text, MenuScreen* back = nullptr);
  MenuScreen* back = nullptr;
  std::vector<std::string> lines;
  void on_event(int code) override;
  void redraw(ibSurface* surface) override;
  int message = 0;
  int backgroundWidth = 440;
};
