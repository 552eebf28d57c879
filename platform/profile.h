// Profile (INI) files as the game's settings code expects them: sections and keys of any case, defaults, safe rewrites.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// A profile file's lines held in memory: the look-ups and edits of the calls above, on text. The calls above
// read the file into one of these at every call; a reader of many keys reads it once and asks it instead.
class ProfileData {
public:
    ProfileData() = default;  // as an absent file
    explicit ProfileData(std::string_view text);
    // The file at path (a game name); an absent file, or one that is no ordinary file, reads as empty.
    static ProfileData read(const char* path);

    // As profile_get_string.
    size_t get_string(const char* section, const char* key, const char* default_value, char* out,
                      size_t out_size) const;
    // As profile_write_string, on the lines; answers whether they changed (removing what is absent does not).
    bool write_string(const char* section, const char* key, const char* value);
    // The lines as a file holds them, each ended as the text that was read ended its lines.
    std::string text() const;

private:
    enum class LineKind { other, section, key };
    // A line as ranges of chars_: its text and the section or key name in it.
    struct Line {
        size_t start = 0, length = 0;
        size_t name_start = 0, name_length = 0;
        LineKind kind = LineKind::other;
    };
    std::string_view text_of(const Line& line) const {
        return std::string_view(chars_).substr(line.start, line.length);
    }
    std::string_view name_of(const Line& line) const {
        return std::string_view(chars_).substr(line.name_start, line.name_length);
    }
    // Classifies the line held by chars_ at [start, start + length).
    Line line_at(size_t start, size_t length) const;
    // A new line of the given text, kept at the end of chars_.
    Line added_line(const std::string& text);
    long find_section(std::string_view section) const;
    size_t section_end(size_t header) const;
    long find_key(size_t header, std::string_view key) const;

    std::string chars_;  // the text read, then the text of every line an edit wrote
    std::vector<Line> lines_;
    const char* ending_ = "\n";
};

}  // namespace platform
