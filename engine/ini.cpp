// INI readers: the "N" and "off" absence conventions, the typed conversions and the fatal list-word check.
#include "engine/ini.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/diagnostics.h"
#include "engine/stream.h"
#include "platform/profile.h"

namespace {

// Reads typed settings from a profile and falls back to the caller's defaults. Single readers
// share single_value, which turns an absent value into null, and then convert with the C library,
// ignoring trailing text. List readers share read_list, where trailing text in a word is fatal.
// Both fetch through IniSource::get_string, which chooses between memory and file.
constexpr int max_list = 1000;

// The value text, or null when the key is absent by the "N" convention.
const char* single_value(const char* section, const char* key, const IniSource& source, char (&buffer)[96])
{
    // Passing "N" as the default gives a missing key and a stored N the same path. "None" is
    // absent too, a lower-case n is not. The result points into the caller's buffer and is valid
    // only as long as that is.
    source.get_string(section, key, "N", buffer, sizeof buffer);
    if (buffer[0] == 0 || buffer[0] == 'N') return nullptr;
    return buffer;
}

template <typename T, typename Convert>
int read_list(const char* section, const char* key, const T* defaults, T* out, const IniSource& source, int n,
              Convert convert, const char* kind)
{
    char value[100];
    source.get_string(section, key, "off", value, sizeof value);
    int present = std::strcmp(value, "off") != 0;
    char* cursor = present ? value : nullptr;
    // Each element gets its default before its word is looked at, so a skipped word still uses up
    // its position: "1 # 3" over defaults 7 8 9 gives 1 8 3.
    for (int i = 0; i < n; ++i) {
        out[i] = defaults[i];
        char* word = next_token(&cursor);
        if (!word || word[0] == '#') continue;
        char* end = nullptr;
        T number = convert(word, &end);
        // The conversion must use up the whole word. "1.5" passes as a float but is fatal in a
        // long list, where strtol stops at the point.
        if (*end)
            FatalErrorf("%s-[%s]-%s:\n Non %s word \"%s\".", source.name(), section ? section : "",
                        key ? key : "", kind, word);
        out[i] = number;
    }
    return present;
}

float to_float(const char* word, char** end) { return float(std::strtod(word, end)); }
int32_t to_long(const char* word, char** end) { return int32_t(std::strtol(word, end, 0)); }

}  // namespace

// Data in memory wins; without it, name_ is the path of the profile. The data is held by pointer
// and must outlive the source.
size_t IniSource::get_string(const char* section, const char* key, const char* def, char* out, size_t out_size) const
{
    return data_ ? data_->get_string(section, key, def, out, out_size)
                 : platform::profile_get_string(section, key, def, out, out_size, name_);
}

std::string ini_get_text(const char* section, const char* key, const char* def, const IniSource& source, size_t size)
{
    // A zero size leaves no room even for the terminator.
    if (size == 0) return {};
    std::string text(size, '\0');
    source.get_string(section, key, def, text.data(), size);
    // Cuts the string at its terminator; without this it would keep its full size, with zeros at
    // the end.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Base 0 accepts prefixes: "0x10" gives 16 and "010" gives 8, where ini_get_int gives 0 and 10.
int ini_get_long(const char* section, const char* key, int32_t def, int32_t& out, const IniSource& source)
{
    char buffer[96];
    const char* v = single_value(section, key, source, buffer);
    out = v ? int32_t(std::strtol(v, nullptr, 0)) : def;
    return 0;
}

// out is written only on success, so a caller's earlier value survives a refusal.
bool ini_whole_number(const char* text, long long& out, int base)
{
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (!*text) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, base);
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    out = v;
    return true;
}

int ini_get_int(const char* section, const char* key, int32_t def, int32_t& out, const IniSource& source)
{
    char buffer[96];
    const char* v = single_value(section, key, source, buffer);
    out = v ? int32_t(std::atoi(v)) : def;
    return 0;
}

// The cast keeps the low 16 bits: 70000 is stored as 4464.
int ini_get_short(const char* section, const char* key, int16_t def, int16_t& out, const IniSource& source)
{
    char buffer[96];
    const char* v = single_value(section, key, source, buffer);
    out = v ? int16_t(std::atoi(v)) : def;
    return 0;
}

int ini_get_short2(const char* section, const char* key, int16_t def, int16_t& out, const IniSource& source)
{
    return ini_get_short(section, key, def, out, source);
}

int ini_get_double(const char* section, const char* key, double def, double& out, const IniSource& source)
{
    char buffer[96];
    const char* v = single_value(section, key, source, buffer);
    out = v ? std::atof(v) : def;
    return 0;
}

int ini_get_float(const char* section, const char* key, double def, float& out, const IniSource& source)
{
    char buffer[96];
    const char* v = single_value(section, key, source, buffer);
    out = float(v ? std::atof(v) : def);
    return 0;
}

bool ini_put_long(const char* section, const char* key, int32_t value, const char* path)
{
    char text[96];
    std::snprintf(text, sizeof text, "%ld", long(value));
    return platform::profile_write_string(section, key, text, path);
}

// "%g" keeps six significant digits, so 1234567 is written as 1.23457e+06 and reads back as
// 1234570.
bool ini_put_double(const char* section, const char* key, double value, const char* path)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g", value);
    return platform::profile_write_string(section, key, text, path);
}

int IniGetFloats(const char* section, const char* key, const float* defaults, float* out, const IniSource& source,
                 int n)
{
    return read_list(section, key, defaults, out, source, n, to_float, "float");
}

int IniGetVector(const char* section, const char* key, const float defaults[3], float out[3], const IniSource& source)
{
    return IniGetFloats(section, key, defaults, out, source, 3);
}

// The clamp must come before the fill, which would otherwise overrun the local array. A negative n
// touches nothing, and elements past 1000 are left unwritten.
int IniGetFloatsFill(const char* section, const char* key, float fill, float* out, const IniSource& source, int n)
{
    float defaults[max_list];
    n = std::clamp(n, 0, max_list);
    std::fill_n(defaults, n, fill);
    return IniGetFloats(section, key, defaults, out, source, n);
}

// The defaults are copied before anything is written to out, so the two arrays may overlap.
int IniGetFloatArray(const char* section, const char* key, const float* defaults, float* out,
                     const IniSource& source, int n)
{
    float copy[max_list];
    n = std::clamp(n, 0, max_list);
    std::copy_n(defaults, n, copy);
    return IniGetFloats(section, key, copy, out, source, n);
}

int IniGetLongs(const char* section, const char* key, const int32_t* defaults, int32_t* out, const IniSource& source,
                int n)
{
    return read_list(section, key, defaults, out, source, n, to_long, "long");
}

// Same clamp and fill as IniGetFloatsFill, but words follow the base 0 rules of to_long.
int IniGetLongsFill(const char* section, const char* key, int32_t fill, int32_t* out, const IniSource& source, int n)
{
    int32_t defaults[max_list];
    n = std::clamp(n, 0, max_list);
    std::fill_n(defaults, n, fill);
    return IniGetLongs(section, key, defaults, out, source, n);
}
