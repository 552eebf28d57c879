// The static input ring of 100 entries, the cursor placement and the middle button as Escape.
#include "engine/input.h"

#include "platform/keys.h"
#include "platform/window.h"

namespace {
// Holds input entries in a fixed ring shared by push, pop and reset. Push moves only write_index
// and pop only read_index, so entries leave in order of arrival; equal indices mean empty.
KBMOQueueEntry ring[kbmo_queue_size];
int write_index = 0;
int read_index = 0;
}  // namespace

int kbmo_queue_push(const KBMOQueueEntry& entry) {
  int next = (write_index + 1) % kbmo_queue_size;
  // One slot stays unused, or a full ring would look empty: with read_index 0 and write_index 99,
  // next is 0 and the entry is refused.
  if (next == read_index) return 1;
  ring[write_index] = entry;
  write_index = next;
  return 0;
}

bool middle_button_as_escape(KBMOQueueEntry& entry) {
  if (entry.message != kbmo_mbutton_down) return false;
  entry = KBMOQueueEntry{kbmo_key_down, 0, 0, platform::vk::escape};
  return true;
}

int kbmo_queue_pop(KBMOQueueEntry& entry) {
  if (read_index == write_index) return 1;
  entry = ring[read_index];
  read_index = (read_index + 1) % kbmo_queue_size;
  return 0;
}

void kbmo_queue_reset() { write_index = read_index = 0; }

void set_cursor_pos(int x, int y) {
  if (platform::window_exists()) platform::set_cursor_pos(x, y);
}

int input_device_start_keyboard() { return 0; }
int input_device_start_mouse() { return 0; }
int input_device_start_joystick() { return 0; }
int input_device_stop_keyboard() { return 0; }
int input_device_stop_mouse() { return 0; }
int input_device_stop_joystick() { return 0; }
