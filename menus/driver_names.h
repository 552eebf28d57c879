// The current driver's name and the file names made from driver names: a name typed, read from
// truck.ini or listed becomes a profile file name only when it is safe.
#pragma once

#include <string>

// The first word of a name cut to 8 characters, or "" when it cannot name a profile: empty,
// "none", with a path separator, ':', "..", a leading '.' or a control character.
std::string driver_file_word(const char* name);
// "<word>.pl" for a safe name, else "".
std::string driver_profile_path(const char* name);

// The current driver (at most 8 characters), from [EFFECTS] lastp at start; a name that cannot
// name a profile gives the default driver's name.
std::string& current_driver_name();
void init_current_driver_name();
// True when the current driver's profile exists.
bool current_profile_exists();
