// Profile (INI) file storage: parse into lines, look up case-insensitively, rewrite through a temporary file.
#include "platform/profile.h"

#include "platform/file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// Each profile call loads the file into a ProfileData, which splits it into lines and remembers
// where each name lies, and answers from that; nothing is cached between calls. A write edits the
// line list, joins it back into text and replaces the file. The two free functions at the end hold
// this lock for their whole work, so two threads' read-change-write rounds cannot lose each
// other's change. It covers this process only, and the ProfileData methods do not take it.
std::mutex profile_lock;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, std::string_view b)
{
    // The views are not zero-terminated, so the sizes are compared first and then bound the
    // comparison.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The file a game name denotes (backslash separators, any case); for a new file the folder is resolved, the name kept.
std::string real_path(const char* path)
{
    return resolve_path_for_create(path);
}

// The whole file; empty when it is absent. Only ordinary files: a name that leads to a device or a pipe would
// never end.
std::string read_text(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string data;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
    return data;
}

std::string_view value_of(std::string_view text)
{
    // For a line `name = "a b"` this gives `a b`. One matching pair of quotes is taken off after
    // the trim, so blanks inside the quotes survive; a lone quote stays, which is what the size
    // test is for.
    std::string_view t = trim(text);
    std::string_view v = trim(t.substr(t.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

size_t copy_out(std::string_view value, char* out, size_t out_size)
{
    // out_size must be at least 1, or the subtraction would wrap; get_string turns zero away
    // first. "hello" into 4 bytes gives "hel" and returns 3.
    size_t n = std::min(value.size(), out_size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = 0;
    return n;
}

// A list of zero-terminated names closed by a second zero, cut to the buffer as the profile calls do.
size_t copy_list(const std::vector<std::string_view>& names, char* out, size_t out_size)
{
    std::string joined;
    for (std::string_view name : names) {
        joined.append(name);
        joined.push_back(0);
    }
    // Names "ab" and "c" join to 5 bytes and need 6 with the closing zero; the result is then 5.
    // In a buffer of 5, the cut branch below keeps 3 bytes, closes them with two zeros and returns
    // 3.
    if (joined.size() + 1 <= out_size) {
        std::memcpy(out, joined.data(), joined.size());
        out[joined.size()] = 0;
        return joined.size();
    }
    // One byte cannot hold the double zero, and out_size - 2 would wrap below.
    if (out_size < 2) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, joined.data(), out_size - 2);
    out[out_size - 2] = 0;
    out[out_size - 1] = 0;
    return out_size - 2;
}

bool write_text(const std::string& path, const std::string& data)
{
    std::string dir = ".";
    if (size_t slash = path.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    std::string temp = dir + "/.profile.XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat st;
    // mkstemp makes the file private to its owner, so the mode of the file being replaced is
    // carried over; a new file gets 0644.
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w <= 0) break;
        done += size_t(w);
    }
    // The data is synced before the rename, and a short write or a failed close counts as failure
    // too: the old file is replaced only by a complete one, and otherwise stays as it was.
    bool ok = done == data.size() && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

// Classifies one line of chars_ and records its name as an offset and a length, not a view,
// because chars_ may move when added_line appends to it. For `[ Video ]` at start 10 the name
// starts at 12 with length 5. Blank lines, `;` comments, a header without `]` and text without `=`
// return early with no name and are kept as they stand.
ProfileData::Line ProfileData::line_at(size_t start, size_t length) const
{
    Line line{start, length};
    const std::string_view text = text_of(line);
    std::string_view t = trim(text);
    auto set_name = [&](std::string_view name) {
        line.name_start = start + size_t(name.data() - text.data());
        line.name_length = name.size();
    };
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        size_t close = t.find(']');
        if (close == std::string_view::npos) return line;
        line.kind = LineKind::section;
        set_name(trim(t.substr(1, close - 1)));
        return line;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return line;
    line.kind = LineKind::key;
    set_name(trim(t.substr(0, eq)));
    return line;
}

// Appends the text to chars_ and returns its line without placing it in lines_; the caller does
// that. Text of replaced or erased lines stays in chars_ but is no longer reached.
ProfileData::Line ProfileData::added_line(const std::string& text)
{
    const size_t start = chars_.size();
    chars_ += text;
    return line_at(start, text.size());
}

ProfileData::ProfileData(std::string_view data) : chars_(data)
{
    // One CRLF anywhere makes text() end every line that way.
    if (data.find("\r\n") != std::string_view::npos) ending_ = "\r\n";
    lines_.reserve(size_t(std::count(data.begin(), data.end(), '\n')) + 1);
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos) end = data.size();
        size_t length = end - pos;
        if (length > 0 && data[end - 1] == '\r') --length;
        lines_.push_back(line_at(pos, length));
        // Steps over the newline, so a final newline adds no empty line, while blank lines inside
        // the file are kept.
        pos = end + 1;
    }
}

ProfileData ProfileData::read(const char* path)
{
    return path ? ProfileData(read_text(real_path(path))) : ProfileData();
}

std::string ProfileData::text() const
{
    std::string data;
    for (const Line& line : lines_) {
        // The last line gets an ending too, even if the file read had none.
        data += text_of(line);
        data += ending_;
    }
    return data;
}

// Index of the first header of the section, or -1.
long ProfileData::find_section(std::string_view section) const
{
    // With duplicate headers the first wins: keys under a later one of the same name are neither
    // found nor changed.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == LineKind::section && same_name(name_of(lines_[i]), section)) return long(i);
    return -1;
}

// One past the last line of the section that starts at header.
size_t ProfileData::section_end(size_t header) const
{
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::section) ++i;
    return i;
}

long ProfileData::find_key(size_t header, std::string_view key) const
{
    size_t end = section_end(header);
    for (size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == LineKind::key && same_name(name_of(lines_[i]), key)) return long(i);
    return -1;
}

size_t ProfileData::get_string(const char* section, const char* key, const char* default_value, char* out,
                               size_t out_size) const
{
    if (!out || out_size == 0) return 0;
    if (!section) {
        std::vector<std::string_view> names;
        for (const Line& line : lines_)
            if (line.kind == LineKind::section) names.push_back(name_of(line));
        return copy_list(names, out, out_size);
    }
    long header = find_section(section);
    // Without a key the section's key names are listed; a missing section gives an empty list.
    if (!key) {
        std::vector<std::string_view> names;
        if (header >= 0)
            for (size_t i = size_t(header) + 1, end = section_end(size_t(header)); i < end; ++i)
                if (lines_[i].kind == LineKind::key) names.push_back(name_of(lines_[i]));
        return copy_list(names, out, out_size);
    }
    if (header >= 0) {
        long line = find_key(size_t(header), key);
        // A key present with an empty value returns the empty text, not the default.
        if (line >= 0) return copy_out(value_of(text_of(lines_[size_t(line)])), out, out_size);
    }
    std::string_view fallback = default_value ? default_value : "";
    while (!fallback.empty() && is_blank(fallback.back())) fallback.remove_suffix(1);
    return copy_out(fallback, out, out_size);
}

bool ProfileData::write_string(const char* section, const char* key, const char* value)
{
    if (!section) return false;
    long header = find_section(section);
    if (!key) {
        if (header < 0) return false;
        // Takes the header and everything up to the next header, comments included.
        lines_.erase(lines_.begin() + header, lines_.begin() + long(section_end(size_t(header))));
        return true;
    }
    // The value is stored as given, without quotes, so blanks at its ends are lost when it is read
    // back.
    std::string entry = std::string(key) + "=" + (value ? value : "");
    if (header < 0) {
        // False means nothing changed; profile_write_string then skips the rewrite and reports
        // success.
        if (!value) return false;
        lines_.push_back(added_line("[" + std::string(section) + "]"));
        lines_.push_back(added_line(entry));
        return true;
    }
    long line = find_key(size_t(header), key);
    if (line >= 0) {
        if (value)
            lines_[size_t(line)] = added_line(entry);
        else
            lines_.erase(lines_.begin() + line);
        return true;
    }
    if (!value) return false;
    // A new key goes after the section's last key, ahead of the blank lines and comments that close it.
    size_t at = size_t(header) + 1;
    // With the header at 3, keys at 4 and 6 and a comment at 7, the new key goes in at 7. A
    // section without keys gets it right below the header.
    for (size_t i = at, end = section_end(size_t(header)); i < end; ++i)
        if (lines_[i].kind == LineKind::key) at = i + 1;
    lines_.insert(lines_.begin() + long(at), added_line(entry));
    return true;
}

size_t profile_get_string(const char* section, const char* key, const char* default_value, char* out,
                          size_t out_size, const char* path)
{
    if (!out || out_size == 0) return 0;
    std::lock_guard<std::mutex> guard(profile_lock);
    return ProfileData::read(path).get_string(section, key, default_value, out, out_size);
}

bool profile_write_string(const char* section, const char* key, const char* value, const char* path)
{
    if (!section || !path) return false;
    std::lock_guard<std::mutex> guard(profile_lock);
    std::string real = real_path(path);
    ProfileData p(read_text(real));
    // Removing what is absent leaves the file as it is.
    return !p.write_string(section, key, value) || write_text(real, p.text());
}

}  // namespace platform
