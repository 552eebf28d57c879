// Data-file access: the data directory, opening files by name, the packed resource file and resourceError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "scene/formats/byte_reader.h"

// Codes of the resource readers: 1 file not found, 2 not enough memory, 3 file is corrupted.
// Per thread: a world part loads on the loader thread while the main thread loads its own.
int32_t& resourceError();
const char* resource_error_text(int32_t code);

// The data directory, copied as given (it ends with its own separator). At most 127 characters.
void set_data_prefix(const char* path);
const char* data_prefix();
// Prefix + name, or false when they do not fit the 128-byte path of the game.
bool join_data_path(const char* name, std::string& out);
FILE* open_data_file(const char* name, const char* mode);
// The whole file named through the data directory (or as given with `prefixed` false).
bool read_data_file(const char* name, std::vector<uint8_t>& out, bool prefixed = true);
// The same for a resource reader: a file that cannot be read sets resourceError 1 (file not found).
bool read_resource_file(const char* name, std::vector<uint8_t>& out, bool prefixed = true);

// A packed resource file (.res read into memory, .rmp mapped) that deferred resources read from.
class ResourceFile {
public:
    bool load(const char* path, bool mapped);
    void adopt(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); mapped_.close(); }
    const uint8_t* data() const { return mapped_.is_open() ? mapped_.data() : bytes_.data(); }
    size_t size() const { return mapped_.is_open() ? mapped_.size() : bytes_.size(); }
    bool mapped() const { return mapped_.is_open(); }
    ByteReader reader() const { return ByteReader(data(), size()); }
    // Copies length bytes from an offset; 0 when the range is not inside the file.
    int read_range(size_t offset, void* destination, size_t length) const;

private:
    std::vector<uint8_t> bytes_;
    platform::MappedFile mapped_;
};

// The current data file of this thread, set by whoever opened a packed file last.
void set_current_data_file(const ResourceFile* file);
const ResourceFile* current_data_file();
int data_read_range(size_t offset, void* destination, size_t length);
