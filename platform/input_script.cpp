// Parsing of input scripts.
#include "platform/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/codepage.h"
#include "platform/joystick.h"
#include "platform/keys.h"

namespace platform {
namespace {

// Scripts are read in binary mode, so lines with CR LF endings can still carry the '\r'; counting
// it as blank lets them parse.
bool is_blank_or_cr(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits off the next blank-separated word of `line` at `pos`.
std::string word(const std::string& line, size_t& pos) {
  while (pos < line.size() && is_blank_or_cr(line[pos])) ++pos;
  size_t start = pos;
  while (pos < line.size() && !is_blank_or_cr(line[pos])) ++pos;
  // Empty at the end of the line, which integer() and the key state check refuse as a missing
  // field.
  return line.substr(start, pos - start);
}

// errno catches overflow and *end a leftover such as the x in "12x"; out is written only on
// success.
bool integer(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool rest_is_empty(const std::string& line, size_t pos) {
  while (pos < line.size() && is_blank_or_cr(line[pos])) ++pos;
  return pos == line.size() || line[pos] == '#';
}

// Parses one line that is not blank or a comment; false when it is malformed.
bool parse_line(std::string line, ScriptEvent& ev) {
  size_t pos = 0;
  long frame;
  if (!integer(word(line, pos), 0, LONG_MAX, frame)) return false;
  ev.frame = frame;
  std::string verb = word(line, pos);
  for (char& c : verb) c = char(std::tolower(static_cast<unsigned char>(c)));

  if (verb == "char") {
    // Exactly one blank separates the verb from the character, which may itself be a blank
    // or '#'.
    if (pos >= line.size() || !is_blank_or_cr(line[pos])) return false;
    // Steps over that one blank alone: when two blanks follow the verb, the second one is the
    // character.
    ++pos;
    if (pos >= line.size()) return false;
    int b = unicode_to_cp1251(next_utf8(line, pos));
    if (b < 0) return false;
    ev.kind = ScriptEvent::character;
    ev.code = b;
    return rest_is_empty(line, pos);
  }

  // Comments can be cut only now, since after char a '#' may be the character itself. The cut
  // changes line, which is this function's own copy.
  if (size_t hash = line.find('#', pos); hash != std::string::npos) line.resize(hash);
  if (verb == "key") {
    std::string code = word(line, pos), state = word(line, pos);
    long n;
    // A number is tried first; anything else, 300 included, goes to the name lookup, whose
    // negative result rejects the line.
    if (integer(code, 0, 255, n))
      ev.code = int(n);
    else if ((ev.code = virtual_key_from_name(code)) < 0)
      return false;
    for (char& c : state) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (state != "down" && state != "up") return false;
    ev.kind = ScriptEvent::key;
    ev.down = state == "down";
  } else if (verb == "mouse") {
    long x, y, b;
    // The || operator evaluates left to right, so the words are taken in the order x, y, buttons.
    if (!integer(word(line, pos), -32768, 32767, x) || !integer(word(line, pos), -32768, 32767, y) ||
        !integer(word(line, pos), 0, 7, b))
      return false;
    ev.kind = ScriptEvent::mouse;
    ev.x = int(x);
    ev.y = int(y);
    ev.buttons = int(b);
  } else if (verb == "joy") {
    long x, y, z, b;
    if (!integer(word(line, pos), 0, 65535, x) || !integer(word(line, pos), 0, 65535, y) ||
        !integer(word(line, pos), 0, 65535, z) || !integer(word(line, pos), 0, 15, b))
      return false;
    ev.kind = ScriptEvent::joystick;
    ev.x = int(x);
    ev.y = int(y);
    ev.z = int(z);
    ev.buttons = int(b);
  } else if (verb == "quit") {
    ev.kind = ScriptEvent::quit;
  } else {
    return false;
  }
  return rest_is_empty(line, pos);
}

}  // namespace

std::string parse_input_script(const std::string& text, const std::string& file_name,
                               std::vector<ScriptEvent>& events) {
  events.clear();
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t pos = 0;
    std::string first = word(line, pos);
    if (first.empty() || first[0] == '#') continue;
    ScriptEvent ev;
    if (!parse_line(line, ev)) {
      // One bad line rejects the whole script, so the caller gets no events from the lines before
      // it.
      events.clear();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return "Bad input script line in " + file_name + ", line " + std::to_string(number) +
             ": " + line;
    }
    events.push_back(ev);
  }
  // The back-end looks only at the front of its queue, so an early frame behind a later one would
  // be held up. The sort has to be stable: "5 key UP down" and "5 key UP up" must keep their file
  // order.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return {};
}

std::string load_input_script() {
  const char* name = std::getenv("HAULWAY_INPUT");
  if (!name || !*name) return {};
  std::ifstream file(name, std::ios::binary);
  if (!file) return std::string("Input script ") + name + " cannot be read";
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<ScriptEvent> events;
  std::string error = parse_input_script(text.str(), name, events);
  if (!error.empty()) return error;
  queue_script_events(events);
  // A joy line makes the headless joystick present before its first event is delivered, so
  // joystick_caps can find it from the start. It is reset first so that nothing of an earlier
  // script remains, and its axes rest at 32767, the centre.
  if (std::any_of(events.begin(), events.end(), [](const ScriptEvent& e) { return e.kind == ScriptEvent::joystick; })) {
    HeadlessJoystick& joy = headless_joystick();
    joy = HeadlessJoystick{};
    joy.present = true;
    joy.caps.axes = 3;
    joy.caps.buttons = 4;
    for (int i = 0; i < 3; ++i) {
      joy.caps.max[i] = 65535;
      joy.position.axis[i] = 32767;
    }
  }
  return error;
}

}  // namespace platform
