// Typed readers and writers of INI settings: over a profile file named explicitly, or its text already read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/profile.h"

// Where the readers find a setting: a profile file by its path, read at every look-up as the profile calls
// do, or a profile already read into memory, under the name that messages give it.
class IniSource {
public:
    IniSource(const char* path) : name_(path) {}  // implicit: most readers name the file
    IniSource(const platform::ProfileData& data, const char* name) : name_(name), data_(&data) {}

    size_t get_string(const char* section, const char* key, const char* def, char* out, size_t out_size) const;
    const char* name() const { return name_ ? name_ : ""; }

private:
    const char* name_ = nullptr;
    const platform::ProfileData* data_ = nullptr;
};

// Single values: a value that is empty or begins with 'N' counts as absent and gives the default.
// The result is always 0; unparsable text converts to 0 (the single readers never fail).
int ini_get_long(const char* section, const char* key, int32_t def, int32_t& out, const IniSource& source);  // strtol 0
int ini_get_int(const char* section, const char* key, int32_t def, int32_t& out, const IniSource& source);   // atoi
int ini_get_short(const char* section, const char* key, int16_t def, int16_t& out, const IniSource& source);  // 16 bits
int ini_get_short2(const char* section, const char* key, int16_t def, int16_t& out, const IniSource& source);
int ini_get_double(const char* section, const char* key, double def, double& out, const IniSource& source);
int ini_get_float(const char* section, const char* key, double def, float& out, const IniSource& source);

// True when `text` is one whole number as the long reader takes it (base 0: decimal, 0x
// hexadecimal or leading-0 octal; one sign), with nothing but blanks after it and within 64 bits.
// "3abc", "1e308" and "" are not: the single readers would take them as 3, 1 and the default
// without a word.
bool ini_whole_number(const char* text, long long& out, int base = 0);

// A text key as the game read it into a buffer of `size` bytes: at most size - 1 characters, compared exactly.
std::string ini_get_text(const char* section, const char* key, const char* def, const IniSource& source, size_t size);

// Writers: "%ld" and "%g"; the file, section or key is created as needed.
bool ini_put_long(const char* section, const char* key, int32_t value, const char* path);
bool ini_put_double(const char* section, const char* key, double value, const char* path);

// Lists: whitespace-separated numbers, one per element. Returns 1 when the key is present (a value of exactly
// "off" counts as absent). Missing words and words starting with '#' leave the element at its default;
// a word with characters after its number is fatal, naming the file, section, key and word. n <= 1000.
int IniGetFloats(const char* section, const char* key, const float* defaults, float* out, const IniSource& source,
                 int n);
int IniGetVector(const char* section, const char* key, const float defaults[3], float out[3], const IniSource& source);
int IniGetFloatsFill(const char* section, const char* key, float fill, float* out, const IniSource& source, int n);
// defaults and out may be the same array.
int IniGetFloatArray(const char* section, const char* key, const float* defaults, float* out,
                     const IniSource& source, int n);
int IniGetLongs(const char* section, const char* key, const int32_t* defaults, int32_t* out, const IniSource& source,
                int n);
int IniGetLongsFill(const char* section, const char* key, int32_t fill, int32_t* out, const IniSource& source, int n);
