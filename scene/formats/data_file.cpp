// The data directory, file reading by name and the packed resource file.
#include "scene/formats/data_file.h"

#include <cstring>
#include <filesystem>

namespace {
constexpr size_t kPrefixSize = 128;
thread_local int32_t tResourceError = 0;
thread_local char tPrefix[kPrefixSize] = {};
thread_local const ResourceFile* tDataFile = nullptr;
}  // namespace

int32_t& resourceError() { return tResourceError; }

const char* resource_error_text(int32_t code) {
    switch (code) {
    case 1: return "File not found";
    case 2: return "Memory not enough";
    case 3: return "File is corrupted";
    default: return "Unrecognized error";
    }
}

void set_data_prefix(const char* path) {
    std::strncpy(tPrefix, path ? path : "", kPrefixSize - 1);
    tPrefix[kPrefixSize - 1] = 0;
}

const char* data_prefix() { return tPrefix; }

bool join_data_path(const char* name, std::string& out) {
    if (!name) return false;
    const size_t length = std::strlen(tPrefix) + std::strlen(name);
    if (length + 1 > kPrefixSize) return false;
    out = tPrefix;
    out += name;
    return true;
}

FILE* open_data_file(const char* name, const char* mode) {
    std::string path;
    if (!join_data_path(name, path)) return nullptr;
    return platform::open_file(path.c_str(), mode);
}

bool read_data_file(const char* name, std::vector<uint8_t>& out, bool prefixed) {
    std::string path;
    if (!name || (prefixed && !join_data_path(name, path))) return false;
    if (!prefixed) path = name;
    // Only ordinary files: a name from a description must not reach a device that never ends.
    const std::string real = platform::resolve_path(path.c_str());
    std::error_code ec;
    if (real.empty() || !std::filesystem::is_regular_file(real, ec)) return false;
    FILE* f = platform::open_file(path.c_str(), "rb");
    if (!f) return false;
    // Read straight into a vector of the file's size: the scene and description files are many
    // megabytes, and growing the vector a block at a time copied each of them several times over.
    const uintmax_t expected = std::filesystem::file_size(real, ec);
    size_t size = ec ? 0 : size_t(expected);
    out.resize(size);
    size_t got = size ? std::fread(out.data(), 1, size, f) : 0;
    // A file that changed size since it was measured is still read to its end.
    if (got == size) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            out.insert(out.end(), buffer, buffer + n);
            got += n;
        }
    }
    out.resize(got);
    std::fclose(f);
    return true;
}

bool read_resource_file(const char* name, std::vector<uint8_t>& out, bool prefixed) {
    if (read_data_file(name, out, prefixed)) return true;
    resourceError() = 1;
    return false;
}

bool ResourceFile::load(const char* path, bool mapped) {
    bytes_.clear();
    mapped_.close();
    // A file read whole is mapped too: its bytes are only ever read, and a description of many
    // megabytes copied into memory cost its load the copy and held it for as long as its module.
    if (mapped_.open(path)) return true;
    // Every regular file maps, an empty one too: what does not (a pipe, a folder) is no file to read.
    if (mapped) return false;
    return read_data_file(path, bytes_, false);
}

int ResourceFile::read_range(size_t offset, void* destination, size_t length) const {
    if (offset > size() || length > size() - offset) return 0;
    if (length) std::memcpy(destination, data() + offset, length);
    return 1;
}

void set_current_data_file(const ResourceFile* file) { tDataFile = file; }
const ResourceFile* current_data_file() { return tDataFile; }

int data_read_range(size_t offset, void* destination, size_t length) {
    return tDataFile ? tDataFile->read_range(offset, destination, length) : 0;
}
