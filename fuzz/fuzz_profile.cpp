// Fuzzes the profile (INI) text: listings cut to small buffers, the typed readers, and rewrites that keep the rest.
// All in memory: the file calls read and write through the same ProfileData.
#include <strings.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/ini.h"
#include "fuzz/fuzz_common.h"
#include "platform/profile.h"

namespace {

using platform::ProfileData;

constexpr const char* kName = "fuzz.ini";
constexpr const char* kAbsent = "<absent>";
constexpr size_t kChecked = 8;  // names looked at per listing

// Room for any whole answer: no name, value or listing is longer than the text, nor the default.
size_t big = 0;

// A look-up into a buffer of out_size; checks the bounds of the answer and gives it as a string.
std::string get(const ProfileData& from, const char* section, const char* key, size_t out_size,
                const char* def = kAbsent) {
    static std::vector<char> out;
    out.assign(out_size + 1, '\x7f');
    size_t n = from.get_string(section, key, def, out.data(), out_size);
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
std::string get_both(const ProfileData& from, const char* section, const char* key, size_t small) {
    std::string whole = get(from, section, key, big);
    std::string cut = get(from, section, key, small);
    FUZZ_EXPECT(whole.compare(0, cut.size(), cut) == 0);
    return whole;
}

using Pair = std::pair<std::string, std::string>;

// The single-value readers over one key; they never fail.
void read_single(const IniSource& from, const char* section, const char* key) {
    int32_t l;
    int16_t s;
    double d;
    float f;
    ini_get_long(section, key, 7, l, from);
    ini_get_int(section, key, 7, l, from);
    ini_get_short(section, key, 7, s, from);
    ini_get_double(section, key, 7, d, from);
    ini_get_float(section, key, 7, f, from);
}

// The list readers over one key; a word that is no number is fatal, which is allowed.
void read_lists(const IniSource& from, const char* section, const char* key, int count) {
    float floats[16];
    int32_t longs[16];
    fuzz::survives([&] { IniGetFloatsFill(section, key, 1.5f, floats, from, count); });
    fuzz::survives([&] { IniGetFloatArray(section, key, floats, floats, from, count); });
    fuzz::survives([&] { IniGetLongsFill(section, key, -1, longs, from, count); });
}

// Values of the first kChecked sections' first kChecked keys, as the game would read them.
std::vector<std::pair<Pair, std::string>> snapshot(const ProfileData& from, const std::vector<std::string>& sections) {
    std::vector<std::pair<Pair, std::string>> values;
    values.reserve(kChecked * kChecked);
    for (const std::string& section : sections)
        for (const std::string& key : names_of(get(from, section.c_str(), nullptr, big)))
            values.push_back({{section, key}, get(from, section.c_str(), key.c_str(), big)});
    return values;
}

bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Values of other sections and keys than the one written stay as they were.
void expect_kept(const ProfileData& from, const std::vector<std::pair<Pair, std::string>>& before,
                 const std::string& section, const std::string* key) {
    for (const auto& [where, value] : before) {
        if (same_name(where.first, section) && (!key || same_name(where.second, *key))) continue;
        FUZZ_EXPECT(get(from, where.first.c_str(), where.second.c_str(), big) == value);
    }
}

// One edit: the file a rewrite leaves (the edited text read again) keeps every other value, and the edited
// lines answer as that file does.
ProfileData edited(ProfileData& data, const std::vector<std::pair<Pair, std::string>>& before,
                   const std::string& section, const std::string* key, const char* value) {
    data.write_string(section.c_str(), key ? key->c_str() : nullptr, value);
    ProfileData file(data.text());
    expect_kept(file, before, section, key);
    FUZZ_EXPECT(get(file, nullptr, nullptr, big) == get(data, nullptr, nullptr, big));
    FUZZ_EXPECT(get(file, section.c_str(), nullptr, big) == get(data, section.c_str(), nullptr, big));
    if (key) {
        FUZZ_EXPECT(get(file, section.c_str(), key->c_str(), big) == get(data, section.c_str(), key->c_str(), big));
    }
    return file;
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
    big = text.size() + std::strlen(kAbsent) + 2;
    fuzz::run([&] {
        ProfileData profile(text);
        const IniSource from(profile, kName);

        const std::vector<std::string> sections = names_of(get_both(profile, nullptr, nullptr, small));
        for (const std::string& section : sections) {
            const std::vector<std::string> keys = names_of(get_both(profile, section.c_str(), nullptr, small));
            for (const std::string& key : keys) {
                get_both(profile, section.c_str(), key.c_str(), small);
                read_single(from, section.c_str(), key.c_str());
            }
        }

        // The list readers (whose fatal errors cost most) take one listed key; the rewrite takes it too, or
        // a new key or section. The rewrite sets the key, removes it, then removes the section.
        std::string section = "Fuzz Section";
        std::string key = "fuzz_key";
        if (!sections.empty()) {
            section = sections[(pick >> 4) % sections.size()];
            const std::vector<std::string> keys = names_of(get(profile, section.c_str(), nullptr, big));
            if (!keys.empty()) key = keys[pick % keys.size()];
        }
        read_lists(from, section.c_str(), key.c_str(), 1 + (pick & 15));
        if (!(pick & 0x40)) section = "Fuzz Section";
        if ((pick & 0xC0) != 0xC0) key = "fuzz_key";
        if (!plain(section, "]") || !plain(key, "=")) return;
        const std::vector<std::pair<Pair, std::string>> before = snapshot(profile, sections);
        const std::string value = "v" + std::to_string(size);

        ProfileData file = edited(profile, before, section, &key, value.c_str());
        FUZZ_EXPECT(get(file, section.c_str(), key.c_str(), big) == value);
        file = edited(profile, before, section, &key, "-42");
        int32_t back = 0;
        ini_get_long(section.c_str(), key.c_str(), 0, back, IniSource(file, kName));
        FUZZ_EXPECT(back == -42);

        edited(profile, before, section, &key, nullptr);
        edited(profile, before, section, nullptr, nullptr);
    });
    return 0;
}
