// Scripted input for the headless back-end: one event a line, read from HAULWAY_INPUT.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One line of an input script:
//   <frame> key <code> down|up      code: decimal virtual-key code or a name (F7, UP, RETURN)
//   <frame> char <character>        one character (UTF-8 in the file, code page 1251 in the game)
//   <frame> mouse <x> <y> <buttons> buttons: bit 0 left, bit 1 right, bit 2 middle
//   <frame> joy <x> <y> <z> <buttons> the joystick's raw axes (0..65535, 32767 centred) and its
//                                   buttons (bit 0 button 1 .. bit 3 button 4); a script with a
//                                   joy line plugs the headless joystick in from the start
//   <frame> quit                    the close button
// `#` starts a comment (a `#` right after "char " is the character itself). The event is
// delivered once <frame> frames have finished, so frame 0 comes before the first frame.
struct ScriptEvent {
  enum Kind { key, character, mouse, quit, joystick };
  long frame = 0;
  Kind kind = key;
  int code = 0;       // key: virtual-key code; character: code page 1251 byte
  bool down = false;  // key
  int x = 0, y = 0, buttons = 0;  // mouse; the joystick's x, y and buttons
  int z = 0;                      // the joystick's third axis
};

// Parses a script. On success returns an empty string and the events in frame order (lines of
// one frame in file order); otherwise the message for the first bad line, naming `file_name`
// and the line number.
std::string parse_input_script(const std::string& text, const std::string& file_name,
                               std::vector<ScriptEvent>& events);

// Reads and parses the file named by HAULWAY_INPUT (nothing to do when unset) into the headless
// back-end's queue; returns the error message, empty on success.
std::string load_input_script();

// Queues events for the headless back-end (tests use this directly).
void queue_script_events(const std::vector<ScriptEvent>& events);

}  // namespace platform
