// Whole-file writes through a temporary copy.
#include "platform/file_replace.h"

#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

// A new file at `path`, open for writing; -1 with errno set when it cannot be made. Whatever stood at
// the name (a copy left by a killed game, or a pipe or a link planted there) is removed first, never
// opened: a pipe would hold the open for good, and a link would have the bytes written through it
// into another driver's profile or a file outside the folder. What cannot be removed (a folder)
// makes the creation fail.
int create_new(const std::string& path, mode_t mode) {
  ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
}

// Writes the temporary copy; false with `error` set (and no copy left) when any step fails.
bool write_copy(const std::string& temp, mode_t mode, const uint8_t* data, size_t size, std::string& error) {
  const int fd = create_new(temp, mode);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t w = ::write(fd, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  int saved = done == size ? 0 : (errno ? errno : EIO);
  if (!saved && ::fsync(fd) != 0) saved = errno;
  if (::close(fd) != 0 && !saved) saved = errno;
  if (saved) {
    error = std::strerror(saved);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The file on disk for a name in the game's text: the folders and the name resolved as open_file
// does (UTF-8, an older file kept under its old name); as given when its folder is missing, for the
// write to fail with the system's reason.
std::string on_disk(const std::string& given) {
  const std::string path = resolve_path_for_create(given.c_str());
  return path.empty() ? given : path;
}

}  // namespace

bool replace_file(const std::string& given, const uint8_t* data, size_t size, std::string& error) {
  const std::string path = on_disk(given);
  struct stat st;
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  const std::string temp = path + ".tmp";
  if (!write_copy(temp, mode, data, size, error)) return false;
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool create_file(const std::string& given, const uint8_t* data, size_t size, std::string& error) {
  const std::string path = on_disk(given);
  const std::string temp = path + ".tmp";
  if (!write_copy(temp, 0644, data, size, error)) return false;
  // A hard link never replaces an existing name, so an old file of that name survives.
  const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
  if (!linked) error = std::strerror(errno);
  ::unlink(temp.c_str());
  return linked;
}

FILE* create_new_file(const std::string& path) {
  const int fd = create_new(path, 0644);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

int remove_stale_write_copies(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // mkstemp's six characters after the settings' prefix.
    const bool settings = name.size() == 15 && name.compare(0, 9, ".profile.") == 0;
    const bool driver = name.size() > 7 && name.compare(name.size() - 7, 7, ".pl.tmp") == 0;
    if (!settings && !driver) continue;
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < 60) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
