// Folders by the game's names: opening an existing one or creating it.
#include "platform/directory.h"

#include <sys/stat.h>

#include <string>

#include "platform/file.h"

namespace platform {

namespace {

// A folder of the name itself: a link to one is not taken, for what the game writes there would
// land outside its own folder.
bool own_directory(const char* name) {
  const std::string path = resolve_path(name);
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool open_or_create_directory(const char* name) {
  if (own_directory(name)) return true;
  if (file_exists(name)) return false;
  std::string path = resolve_path_for_create(name);
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return own_directory(name);
}

}  // namespace platform
