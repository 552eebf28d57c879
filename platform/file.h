// Files by the game's names: `\` separators and any letter case; mapped files; file search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The game and its data files name files with backslashes and in any letter case (".\truck.ini",
// "CIRCUIT\Circ.B3D"): separators may be `\` and every component may differ in letter case from the
// file on disk.

// The existing path that `name` denotes, or empty when there is none.
std::string resolve_path(const char* name);

// Like resolve_path, but for a file that may not exist yet: the directories are resolved and the
// last component is kept as given when no file of that name (in any case) exists.
std::string resolve_path_for_create(const char* name);

// fopen with the game's names. Modes that create ("w", "a") resolve the folder and keep the name,
// and write only a regular file: null for a link of that name (not followed), a pipe, a device or a
// folder, without waiting; a file opened with "w" is emptied only then. errno says why.
FILE* open_file(const char* name, const char* mode);

// Opens a file (a path as the system names it) for writing from its start, created if need be,
// and holds it exclusively until it is closed: null when another writer (another game in the same
// folder) holds it, or when it cannot be made. The file is emptied only once it is held. Only a
// regular file is taken: null for a link, a pipe or a device of that name, without waiting.
FILE* open_exclusive(const std::string& path);

// Opens a file (a path as the system names it) for appending, created if need be: a log. Only a
// regular file is written: null for a link (not followed), a pipe, a device or a folder of that
// name, and the opening never waits for a reader (a FIFO named like the log would hold the game for
// good). errno says why.
FILE* open_log_for_append(const char* path);

// Why a write above was refused, from its errno, in words for a log: a link at the name, a file
// that is no regular one, or the system's reason.
std::string write_refusal(int error);

bool file_exists(const char* name);
bool is_directory(const char* name);

// Names (without folder) of the entries that match a pattern such as "save\*.pl": `*` and `?`
// in the last component, letters in any case. Sorted; "." and ".." are left out.
std::vector<std::string> find_files(const char* pattern);

// A whole file mapped read-only. An empty file maps to size 0 and a null data pointer.
class MappedFile {
 public:
  MappedFile() = default;
  explicit MappedFile(const char* name) { open(name); }
  ~MappedFile() { close(); }
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False when the file is absent or cannot be mapped, or is no regular file (a pipe is refused
  // without waiting for a writer).
  bool open(const char* name);
  void close();
  bool is_open() const { return open_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool open_ = false;
};

}  // namespace platform
