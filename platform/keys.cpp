// Names of the virtual-key codes, for input scripts.
#include "platform/keys.h"

#include <cctype>
#include <string>

namespace platform {
namespace {

// Turns a key's name into its virtual-key code. The name is put in capitals once, then tried as a
// single letter or digit, as a word in a fixed table, and last as F or NUMPAD with a number. The
// first match wins; a name that fits none, the empty one included, gives -1. Table names must be
// in capitals, since they are compared exactly.
struct KeyName {
  const char* name;
  int code;
};

constexpr KeyName key_names[] = {
    {"BACK", vk::back},         {"BACKSPACE", vk::back},  {"TAB", vk::tab},
    {"CLEAR", vk::clear},       {"RETURN", vk::return_},  {"ENTER", vk::return_},
    {"SHIFT", vk::shift},       {"CONTROL", vk::control}, {"CTRL", vk::control},
    {"MENU", vk::menu},         {"ALT", vk::menu},        {"PAUSE", vk::pause},
    {"CAPITAL", vk::capital},   {"ESCAPE", vk::escape},   {"ESC", vk::escape},
    {"SPACE", vk::space},       {"PRIOR", vk::prior},     {"PAGEUP", vk::prior},
    {"NEXT", vk::next},         {"PAGEDOWN", vk::next},   {"END", vk::end},
    {"HOME", vk::home},         {"LEFT", vk::left},       {"UP", vk::up},
    {"RIGHT", vk::right},       {"DOWN", vk::down},       {"SNAPSHOT", vk::snapshot},
    {"INSERT", vk::insert},     {"DELETE", vk::delete_},  {"LWIN", vk::lwin},
    {"RWIN", vk::rwin},         {"APPS", vk::apps},       {"MULTIPLY", vk::multiply},
    {"ADD", vk::add},           {"SEPARATOR", vk::separator}, {"SUBTRACT", vk::subtract},
    {"DECIMAL", vk::decimal},   {"DIVIDE", vk::divide},   {"NUMLOCK", vk::numlock},
    {"SCROLL", vk::scroll},
};

std::string upper(std::string_view s) {
  std::string out(s);
  // std::toupper is undefined for a negative char, hence the cast.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The number after `prefix` in `name` when it is in [lo, hi], else -1.
int numbered(const std::string& name, const char* prefix, int lo, int hi) {
  std::string p = prefix;
  if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0) return -1;
  int n = 0;
  for (size_t i = p.size(); i < name.size(); ++i) {
    // The bound is tested before each digit is added, so n never passes 1009 and a long run of
    // digits cannot overflow it.
    if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 100) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n >= lo && n <= hi ? n : -1;
}

}  // namespace

int virtual_key_from_name(std::string_view raw) {
  std::string name = upper(raw);
  if (name.size() == 1) {
    char c = name[0];
    // These keys' codes are their ASCII characters: "a" gives 0x41.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  for (const KeyName& k : key_names)
    if (name == k.name) return k.code;
  // F1 is number 1, so "F7" gives 0x70 + 7 - 1 = 0x76.
  if (int n = numbered(name, "F", 1, 24); n >= 0) return vk::f1 + n - 1;
  // Zero is a valid number here, which is why no match is -1.
  if (int n = numbered(name, "NUMPAD", 0, 9); n >= 0) return vk::numpad0 + n;
  return -1;
}

}  // namespace platform
