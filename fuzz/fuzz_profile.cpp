// Fuzzes the profile (INI) files: listings cut to small buffers, the typed readers, and rewrites that keep the rest.
#include <strings.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/ini.h"
#include "fuzz/fuzz_common.h"
#include "platform/profile.h"

namespace {

constexpr const char* kFile = "fuzz.ini";
constexpr const char* kAbsent = "<absent>";
constexpr size_t kBig = 1 << 16;
constexpr size_t kChecked = 8;   // names looked at per listing; every look-up rereads the file

// A look-up into a buffer of out_size; checks the bounds of the answer and gives it as a string.
std::string get(const char* section, const char* key, size_t out_size, const char* def = kAbsent) {
    std::vector<char> out(out_size + 1, '\x7f');
    size_t n = platform::profile_get_string(section, key, def, out.data(), out_size, kFile);
    FUZZ_EXPECT(out[out_size] == '\x7f');  // nothing past the buffer
    FUZZ_EXPECT(n < out_size);
    FUZZ_EXPECT(out[n] == 0);
    return std::string(out.data(), n);
}

// A zero-separated listing as names (a name holding a zero byte reads as two; the game sees it so too).
std::vector<std::string> names_of(const std::string& listing) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < listing.size() && names.size() < kChecked) {
        size_t end = listing.find('\0', pos);
        if (end == std::string::npos) end = listing.size();
        names.push_back(listing.substr(pos, end - pos));
        pos = end + 1;
    }
    return names;
}

// Every answer cut to a small buffer starts the whole answer.
std::string get_both(const char* section, const char* key, size_t small) {
    std::string whole = get(section, key, kBig);
    std::string cut = get(section, key, small);
    FUZZ_EXPECT(whole.compare(0, cut.size(), cut) == 0);
    return whole;
}

using Pair = std::pair<std::string, std::string>;

// The typed readers over one key; a list word that is no number is fatal, which is allowed.
void read_typed(const char* section, const char* key, int count) {
    int32_t l;
    int16_t s;
    double d;
    float f;
    ini_get_long(section, key, 7, l, kFile);
    ini_get_int(section, key, 7, l, kFile);
    ini_get_short(section, key, 7, s, kFile);
    ini_get_double(section, key, 7, d, kFile);
    ini_get_float(section, key, 7, f, kFile);
    float floats[16];
    int32_t longs[16];
    fuzz::survives([&] { IniGetFloatsFill(section, key, 1.5f, floats, kFile, count); });
    fuzz::survives([&] { IniGetFloatArray(section, key, floats, floats, kFile, count); });
    fuzz::survives([&] { IniGetLongsFill(section, key, -1, longs, kFile, count); });
}

// Values of the first kChecked sections' first kChecked keys, as the game would read them.
std::vector<std::pair<Pair, std::string>> snapshot(const std::vector<std::string>& sections) {
    std::vector<std::pair<Pair, std::string>> values;
    for (const std::string& section : sections)
        for (const std::string& key : names_of(get(section.c_str(), nullptr, kBig)))
            values.push_back({{section, key}, get(section.c_str(), key.c_str(), kBig)});
    return values;
}

bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Values of other sections and keys than the one written stay as they were.
void expect_kept(const std::vector<std::pair<Pair, std::string>>& before, const std::string& section,
                 const std::string* key) {
    for (const auto& [where, value] : before) {
        if (same_name(where.first, section) && (!key || same_name(where.second, *key))) continue;
        FUZZ_EXPECT(get(where.first.c_str(), where.second.c_str(), kBig) == value);
    }
}

// A name that a line can hold as it stands. A listed name with a zero byte reads as two pieces, and a piece
// may end in a blank or start a comment: such pieces name nothing that can be written back.
bool plain(const std::string& name, const char* refused) {
    if (name.find('\0') != std::string::npos || name.find_first_of(refused) != std::string::npos) return false;
    const std::string_view edges = " \t\r;[";
    return name.empty() || (edges.find(name.front()) == std::string_view::npos &&
                            edges.substr(0, 3).find(name.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t small = 1 + (data[0] & 31);
    const uint8_t pick = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    fuzz::run([&] {
        if (!fuzz::write_file(kFile, text)) return;

        const std::vector<std::string> sections = names_of(get_both(nullptr, nullptr, small));
        for (const std::string& section : sections) {
            const std::vector<std::string> keys = names_of(get_both(section.c_str(), nullptr, small));
            for (const std::string& key : keys) {
                get_both(section.c_str(), key.c_str(), small);
                read_typed(section.c_str(), key.c_str(), 1 + (pick & 15));
            }
        }

        // Rewrite a key of a listed section (or of a new one), then remove it, then remove the section.
        std::string section = "Fuzz Section";
        std::string key = "fuzz_key";
        if (!sections.empty() && (pick & 0x40)) {
            section = sections[(pick >> 4) % sections.size()];
            const std::vector<std::string> keys = names_of(get(section.c_str(), nullptr, kBig));
            if (!keys.empty() && (pick & 0x80)) key = keys[pick % keys.size()];
        }
        if (!plain(section, "]") || !plain(key, "=")) return;
        const std::vector<std::pair<Pair, std::string>> before = snapshot(sections);
        const std::string value = "v" + std::to_string(size);

        FUZZ_EXPECT(platform::profile_write_string(section.c_str(), key.c_str(), value.c_str(), kFile));
        FUZZ_EXPECT(get(section.c_str(), key.c_str(), kBig) == value);
        expect_kept(before, section, &key);
        FUZZ_EXPECT(ini_put_long(section.c_str(), key.c_str(), -42, kFile));
        int32_t back = 0;
        ini_get_long(section.c_str(), key.c_str(), 0, back, kFile);
        FUZZ_EXPECT(back == -42);

        FUZZ_EXPECT(platform::profile_write_string(section.c_str(), key.c_str(), nullptr, kFile));
        expect_kept(before, section, &key);
        FUZZ_EXPECT(platform::profile_write_string(section.c_str(), nullptr, nullptr, kFile));
        expect_kept(before, section, nullptr);
    });
    return 0;
}
