// Driver names and their profile files.
#include "menus/driver_names.h"

#include "platform/file.h"
#include "race/game_settings.h"
#include "race/game_text.h"

// A driver's name passes through one filter before it becomes a file name, and an empty result
// means no profile everywhere below. "ANNA B" gives "ANNA" and then "ANNA.pl", while a leading
// space gives "".
std::string driver_file_word(const char* name) {
  if (!name) return "";
  std::string word;
  for (const char* p = name; *p && *p != ' ' && word.size() < 8; ++p) word += *p;
  if (word.empty() || word == "none" || word[0] == '.' || word.find("..") != std::string::npos) return "";
  // Unsigned, so that letters above 0x7F are not taken for control characters.
  for (unsigned char c : word)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return "";
  return word;
}

std::string driver_profile_path(const char* name) {
  const std::string word = driver_file_word(name);
  return word.empty() ? "" : word + ".pl";
}

std::string& current_driver_name() {
  static std::string name;
  return name;
}

void init_current_driver_name() {
  std::string name = game_settings().lastp.substr(0, 8);
  // Only the first word is tested; the stored name keeps its spaces, up to 8 characters.
  if (driver_file_word(name.c_str()).empty()) name = std::string(game_text(text_default_driver)).substr(0, 8);
  current_driver_name() = name;
}

bool current_profile_exists() {
  const std::string path = driver_profile_path(current_driver_name().c_str());
  return !path.empty() && platform::file_exists(path.c_str()) && !platform::is_directory(path.c_str());
}
