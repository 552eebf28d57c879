// Whole-file writes that never leave a half-written file: a new copy beside the old one, flushed
// to disk and renamed over it, or linked into place only when no file of that name exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Writes `data` to "<path>.tmp", flushes it to disk and renames it over `path`. The temporary file is
// made new: what stood at its name (a file, a pipe, a link) is removed, never written through or
// waited on. On failure the old file stays as it was, the temporary one is removed and `error` says why.
bool replace_file(const std::string& path, const uint8_t* data, size_t size, std::string& error);

// Like replace_file, but refuses (false, `error` set) when `path` already exists: a new file only.
bool create_file(const std::string& path, const uint8_t* data, size_t size, std::string& error);

// Opens a new file (a path as the system names it) for writing, made as the temporary copy above is:
// whatever stood at its name is removed first, never written through or waited on. Null when it
// cannot be made. For a caller that writes its own copy before renaming it into place.
FILE* create_new_file(const std::string& path);

// Removes from a folder the copies that writes through a temporary copy leave when the program is
// killed before their rename: the settings' ".profile.XXXXXX" (profile_write_string) and a
// driver's profile's "<name>.pl.tmp" (the calls above). Only ordinary files older than a minute go:
// another game in the same folder may be writing one now. Returns how many were removed.
int remove_stale_write_copies(const std::string& folder);

}  // namespace platform
