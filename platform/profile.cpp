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
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The file a game name denotes (backslash separators, any case); for a new file the folder is resolved, the name kept.
std::string real_path(const char* path)
{
    return resolve_path_for_create(path);
}

enum class LineKind { other, section, key };

struct Line {
    std::string text;
    LineKind kind = LineKind::other;
    size_t name_pos = 0, name_len = 0;  // section or key name, as a range of text (views would not survive moves)
    std::string_view name() const { return std::string_view(text).substr(name_pos, name_len); }
};

struct Profile {
    std::vector<Line> lines;
    const char* ending = "\n";
};

void set_name(Line& line, std::string_view name)
{
    line.name_pos = size_t(name.data() - line.text.data());
    line.name_len = name.size();
}

void classify(Line& line)
{
    std::string_view t = trim(line.text);
    line.kind = LineKind::other;
    if (t.empty() || t.front() == ';') return;
    if (t.front() == '[') {
        size_t close = t.find(']');
        if (close == std::string_view::npos) return;
        line.kind = LineKind::section;
        set_name(line, trim(t.substr(1, close - 1)));
        return;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return;
    line.kind = LineKind::key;
    set_name(line, trim(t.substr(0, eq)));
}

Profile read_profile(const std::string& path)
{
    Profile profile;
    // Only ordinary files: a name that leads to a device or a pipe would never end.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return profile;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return profile;
    std::string data;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);

    if (data.find("\r\n") != std::string::npos) profile.ending = "\r\n";
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos) end = data.size();
        std::string text = data.substr(pos, end - pos);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        profile.lines.push_back({std::move(text)});
        pos = end + 1;
    }
    for (Line& line : profile.lines) classify(line);
    return profile;
}

// Index of the first header of the section, or -1.
long find_section(const Profile& p, std::string_view section)
{
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].kind == LineKind::section && same_name(p.lines[i].name(), section)) return long(i);
    return -1;
}

// One past the last line of the section that starts at header.
size_t section_end(const Profile& p, size_t header)
{
    size_t i = header + 1;
    while (i < p.lines.size() && p.lines[i].kind != LineKind::section) ++i;
    return i;
}

long find_key(const Profile& p, size_t header, std::string_view key)
{
    size_t end = section_end(p, header);
    for (size_t i = header + 1; i < end; ++i)
        if (p.lines[i].kind == LineKind::key && same_name(p.lines[i].name(), key)) return long(i);
    return -1;
}

std::string_view value_of(const Line& line)
{
    std::string_view t = trim(line.text);
    std::string_view v = trim(t.substr(t.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

size_t copy_out(std::string_view value, char* out, size_t out_size)
{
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
    if (joined.size() + 1 <= out_size) {
        std::memcpy(out, joined.data(), joined.size());
        out[joined.size()] = 0;
        return joined.size();
    }
    if (out_size < 2) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, joined.data(), out_size - 2);
    out[out_size - 2] = 0;
    out[out_size - 1] = 0;
    return out_size - 2;
}

bool write_profile(const std::string& path, const Profile& p)
{
    std::string data;
    for (const Line& line : p.lines) {
        data += line.text;
        data += p.ending;
    }
    std::string dir = ".";
    if (size_t slash = path.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string temp = dir + "/.profile.XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat st;
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w <= 0) break;
        done += size_t(w);
    }
    bool ok = done == data.size() && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

size_t profile_get_string(const char* section, const char* key, const char* default_value, char* out,
                          size_t out_size, const char* path)
{
    if (!out || out_size == 0) return 0;
    std::lock_guard<std::mutex> guard(profile_lock);
    Profile p = path ? read_profile(real_path(path)) : Profile{};

    if (!section) {
        std::vector<std::string_view> names;
        for (const Line& line : p.lines)
            if (line.kind == LineKind::section) names.push_back(line.name());
        return copy_list(names, out, out_size);
    }
    long header = find_section(p, section);
    if (!key) {
        std::vector<std::string_view> names;
        if (header >= 0)
            for (size_t i = header + 1, end = section_end(p, header); i < end; ++i)
                if (p.lines[i].kind == LineKind::key) names.push_back(p.lines[i].name());
        return copy_list(names, out, out_size);
    }
    if (header >= 0) {
        long line = find_key(p, size_t(header), key);
        if (line >= 0) return copy_out(value_of(p.lines[line]), out, out_size);
    }
    std::string_view fallback = default_value ? default_value : "";
    while (!fallback.empty() && is_blank(fallback.back())) fallback.remove_suffix(1);
    return copy_out(fallback, out, out_size);
}

bool profile_write_string(const char* section, const char* key, const char* value, const char* path)
{
    if (!section || !path) return false;
    std::lock_guard<std::mutex> guard(profile_lock);
    std::string real = real_path(path);
    Profile p = read_profile(real);
    long header = find_section(p, section);

    if (!key) {
        if (header < 0) return true;
        p.lines.erase(p.lines.begin() + header, p.lines.begin() + long(section_end(p, size_t(header))));
        return write_profile(real, p);
    }
    std::string entry = std::string(key) + "=" + (value ? value : "");
    if (header < 0) {
        if (!value) return true;
        p.lines.push_back({"[" + std::string(section) + "]"});
        p.lines.push_back({entry});
        return write_profile(real, p);
    }
    long line = find_key(p, size_t(header), key);
    if (line >= 0) {
        if (value)
            p.lines[line].text = entry;
        else
            p.lines.erase(p.lines.begin() + line);
        return write_profile(real, p);
    }
    if (!value) return true;
    // A new key goes after the section's last key, ahead of the blank lines and comments that close it.
    size_t at = size_t(header) + 1;
    for (size_t i = at, end = section_end(p, size_t(header)); i < end; ++i)
        if (p.lines[i].kind == LineKind::key) at = i + 1;
    p.lines.insert(p.lines.begin() + long(at), Line{entry});
    return write_profile(real, p);
}

}  // namespace platform
