// The input ring: keyboard and mouse messages queued by the main window, drained by the frame.
#pragma once

#include <cstdint>

// Message codes of the ring's entries.
enum KBMOMessage : int16_t {
  kbmo_key_down = 0x100,
  kbmo_key_up = 0x101,
  kbmo_char = 0x102,
  kbmo_sys_key_down = 0x104,
  kbmo_mouse_move = 0x200,
  kbmo_lbutton_down = 0x201,
  kbmo_lbutton_up = 0x202,
  kbmo_rbutton_down = 0x204,
  kbmo_rbutton_up = 0x205,
  kbmo_mbutton_down = 0x207,  // goes to the window with the focus, as keys do
  kbmo_mbutton_up = 0x208,
};

// One keyboard or mouse event.
struct KBMOQueueEntry {
  int16_t message;
  int16_t x;    // client position of a mouse message
  int16_t y;
  int16_t key;  // virtual-key code (character code for kbmo_char)
};

constexpr int kbmo_queue_size = 100;  // at most 99 entries wait at a time

// Returns 1 and drops the entry when the ring is full, else queues it and returns 0.
int kbmo_queue_push(const KBMOQueueEntry& entry);
// Returns 1 when the ring is empty (the entry is left as it was), else the oldest entry and 0.
int kbmo_queue_pop(KBMOQueueEntry& entry);
// Empties the ring (tests; the game never does).
void kbmo_queue_reset();

// In a scene the middle mouse button does what Escape does, so the mouse alone reaches the
// scene's menus: a middle-button press becomes an Escape key press (true), other entries stay.
bool middle_button_as_escape(KBMOQueueEntry& entry);

// Moves the system cursor to a client position of the main window, when it exists.
void set_cursor_pos(int x, int y);

// Input-device start and stop hooks (nothing to do on this platform; they return 0).
int input_device_start_keyboard();
int input_device_start_mouse();
int input_device_start_joystick();
int input_device_stop_keyboard();
int input_device_stop_mouse();
int input_device_stop_joystick();
