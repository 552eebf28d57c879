// Case-insensitive path resolution, file open, search and read-only mapping over POSIX.
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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

// Resolves every component; with `create_last`, a missing last component is kept as given.
std::string resolve(const char* name, bool create_last) {
  std::string path = with_slashes(name);
  if (path.empty()) return {};
  if (exists(path)) return path;

  std::string out = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    bool last = end == path.size();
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
    if (match_in_dir(out, part, found)) {
      out = join(out, found);
    } else if (last && create_last) {
      out = candidate;
    } else {
      return {};
    }
  }
  return out;
}

}  // namespace

std::string resolve_path(const char* name) { return resolve(name, false); }
std::string resolve_path_for_create(const char* name) { return resolve(name, true); }

FILE* open_file(const char* name, const char* mode) {
  bool creates = mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a'));
  std::string path = creates ? resolve_path_for_create(name) : resolve_path(name);
  if (path.empty()) return nullptr;
  // Data and settings are ordinary files; a name that leads to a pipe or a device could block
  // for ever or never end.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  return std::fopen(path.c_str(), mode);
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
  std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
  std::vector<std::string> names;
  std::string real_dir = resolve_path(dir.c_str());
  if (real_dir.empty() || mask.empty()) return names;
  DIR* d = ::opendir(real_dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (::fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD) == 0) names.push_back(e->d_name);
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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

}  // namespace platform
