// Case-insensitive path resolution, file open, search and read-only mapping over POSIX.
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"

namespace platform {
namespace {

std::string with_slashes(const char* name) {
  std::string s = name ? name : "";
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `part` ignoring case; an exact match wins, else the
// first in sorted order so that the choice does not depend on the directory's order.
bool match_in_dir(const std::string& dir, const std::string& part, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, part.c_str()) != 0) continue;
    if (!any || std::strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
    any = true;
  }
  ::closedir(d);
  return any;
}

std::string join(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// The name of a file on this system for a name in the game's text (code page 1251): UTF-8. A
// name that is well-formed UTF-8 already (a folder given from outside) is kept.
std::string disk_name(const std::string& text) { return valid_utf8(text) ? text : cp1251_to_utf8(text); }

// Resolves every component; with `create_last`, a missing last component is kept as given, in
// UTF-8. A component found under neither its UTF-8 name nor, case aside, one that matches it is
// looked up in its code page 1251 bytes, as older versions named files.
std::string resolve(const char* name, bool create_last) {
  const std::string raw = with_slashes(name);
  if (raw.empty()) return {};
  const std::string path = disk_name(raw);
  if (exists(path)) return path;

  std::string out = raw[0] == '/' ? "/" : "";
  size_t pos = raw[0] == '/' ? 1 : 0;
  while (pos <= raw.size()) {
    size_t end = raw.find('/', pos);
    if (end == std::string::npos) end = raw.size();
    const std::string given = raw.substr(pos, end - pos);
    const std::string part = disk_name(given);
    bool last = end == raw.size();
    pos = end + 1;
    if (part.empty()) {
      if (last) break;
      continue;
    }
    std::string candidate = join(out, part);
    if (part == "." || part == ".." || exists(candidate)) {
      out = candidate;
      continue;
    }
    std::string found;
    if (match_in_dir(out, part, found) || (given != part && match_in_dir(out, given, found))) {
      out = join(out, found);
    } else if (last && create_last) {
      out = candidate;
    } else {
      return {};
    }
  }
  return out;
}

// A descriptor of the regular file at `path`, or -1. The open never waits: one of a pipe would wait
// for its other end, for good when there is none. Anything that is not a regular file is let go.
int open_regular(const std::string& path, int flags, mode_t mode = 0666) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  const int now = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

std::string resolve_path(const char* name) { return resolve(name, false); }
std::string resolve_path_for_create(const char* name) { return resolve(name, true); }

FILE* open_file(const char* name, const char* mode) {
  if (!mode) return nullptr;
  const bool appends = std::strchr(mode, 'a') != nullptr;
  const bool creates = appends || std::strchr(mode, 'w');
  std::string path = creates ? resolve_path_for_create(name) : resolve_path(name);
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  if (!creates) {
    // Data and settings are ordinary files; a name that leads to a pipe or a device could block
    // for ever or never end.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
    return std::fopen(path.c_str(), mode);
  }
  // What the game writes (pictures, records) lands in its own folder, in a regular file: a link of
  // the name is not followed (its bytes would go into another driver's profile or out of the
  // folder), a pipe not waited on. The file is emptied only once it is known to be one.
  const int fd = open_regular(path, (std::strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW |
                                        (appends ? O_APPEND : 0));
  if (fd < 0) return nullptr;
  if (!appends && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, mode);
  if (!f) ::close(fd);
  return f;
}

FILE* open_log_for_append(const char* path) {
  if (!path || !*path) return nullptr;
  // O_NONBLOCK: a FIFO with no reader refuses at once instead of waiting for one; any file that is
  // not a regular one is then let go. O_NOFOLLOW: a link of the log's name is not written through.
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  FILE* f = ::fdopen(fd, "a");
  if (!f) ::close(fd);
  return f;
}

std::string write_refusal(int error) {
  // O_NOFOLLOW's answer for a link at the name itself.
  if (error == ELOOP) return "a link stands at its name and is not written through";
  if (error == EINVAL || error == ENXIO) return "it is no regular file";  // ENXIO: a pipe with no reader
  return error ? std::strerror(error) : "write failed";
}

bool file_exists(const char* name) { return !resolve_path(name).empty(); }

bool is_directory(const char* name) {
  std::string path = resolve_path(name);
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> find_files(const char* pattern) {
  std::string p = with_slashes(pattern);
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  const std::string given = slash == std::string::npos ? p : p.substr(slash + 1);
  const std::string mask = disk_name(given);
  std::vector<std::string> names;
  std::string real_dir = resolve_path(dir.c_str());
  if (real_dir.empty() || mask.empty()) return names;
  DIR* d = ::opendir(real_dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    // Names go back to the game in its code page; an older file named in its bytes already is
    // found by them and kept as it is.
    if (::fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD) == 0 ||
        (given != mask && ::fnmatch(given.c_str(), e->d_name, FNM_CASEFOLD) == 0))
      names.push_back(valid_utf8(e->d_name) ? utf8_to_cp1251(e->d_name) : e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_), size_(other.size_), open_(other.open_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.open_ = false;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    close();
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(open_, other.open_);
  }
  return *this;
}

bool MappedFile::open(const char* name) {
  close();
  std::string path = resolve_path(name);
  if (path.empty()) return false;
  // A pipe of the name must neither hold the open until a writer comes nor be mapped.
  int fd = open_regular(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  size_t size = size_t(st.st_size);
  if (size > 0) {
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      ::close(fd);
      return false;
    }
    data_ = static_cast<const uint8_t*>(p);
  }
  ::close(fd);
  size_ = size;
  open_ = true;
  return true;
}

void MappedFile::close() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  open_ = false;
}

FILE* open_exclusive(const std::string& path) {
  // Only a regular file of that name is taken: a link is not written through (into a file that is
  // not the game's), and a pipe neither holds the open for good nor is written.
  const int fd = open_regular(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0) return nullptr;
  // A lock, not O_EXCL: a file left behind by a game that crashed is taken over, one that a running
  // game writes is not.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

}  // namespace platform
