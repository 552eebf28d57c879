// Folders by the game's names: opening an existing one or creating it.
#include "platform/directory.h"

#include <sys/stat.h>

#include <string>

#include "platform/file.h"

namespace platform {

bool open_or_create_directory(const char* name) {
  if (is_directory(name)) return true;
  std::string path = resolve_path_for_create(name);
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return is_directory(name);
}

}  // namespace platform
