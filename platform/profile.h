// Profile (INI) files as the game's settings code expects them: sections and keys of any case, defaults, safe rewrites.
#pragma once

#include <cstddef>

namespace platform {

// Copies the value of section/key in the file at path into out (at most out_size - 1 bytes and a zero) and
// returns the number of bytes copied. An absent file, section or key gives the default (trailing blanks
// removed; null counts as ""). Values lose surrounding blanks and one pair of matching quotes.
// A null key lists the section's keys, a null section lists the sections: each name ends with a zero and the
// list with a second zero; the result counts the bytes before that final zero.
// Lines whose first non-blank character is ';' are comments. Names with '\' and any letter case are found.
size_t profile_get_string(const char* section, const char* key, const char* default_value, char* out,
                          size_t out_size, const char* path);

// Sets section/key to value, creating the file, section or key as needed and keeping every other line as
// it was. A null value removes the key, a null key removes the whole section. The file is replaced only
// by a complete new copy (temporary file, then rename). Returns false when the file could not be written.
bool profile_write_string(const char* section, const char* key, const char* value, const char* path);

}  // namespace platform
