// Mask files: a magic, the size, an unused palette and run-length coded rows.
#include <cstring>
#include <vector>

#include "display/device.h"
#include "scene/formats/data_file.h"
#include "scene/formats/readers.h"

namespace {
constexpr size_t kMaskHeader = 776;

// Reads the magic: the pixel format and whether the stored 8-bit pixels are kept; 0 for an
// unknown or missing magic.
int read_mask_kind(ByteReader& in, bool& keep) {
    char magic[4];
    in.bytes(magic, 4);
    keep = false;
    if (in.failed()) return 0;
    if (std::memcmp(magic, "MASK", 4) == 0) return 1;
    if (std::memcmp(magic, "MS16", 4) == 0) return 2;
    if (std::memcmp(magic, "MSKR", 4) == 0 || std::memcmp(magic, "MSK8", 4) == 0) {
        keep = true;
        return 1;
    }
    return 0;
}
}  // namespace

int mask_read_header(ibMask& mask, ByteReader& in, size_t size, const uint8_t* mappedBase) {
    const size_t start = in.pos();
    bool keep;
    const int format = read_mask_kind(in, keep);
    if (!format) return 0;
    // The file must hold its header: shorter data would make a negative data size.
    if (size < kMaskHeader || size > in.size() - start) return 0;
    mask.pixelFormat = format;
    if (keep) mask.flags |= kMaskRaw;
    mask.width = in.u16();
    mask.height = in.u16();
    if (in.failed()) return 0;
    size_t dataSize = size - kMaskHeader;
    // Rows attached in the mapped file are its bytes and no more: the item after them is not the
    // mask's, and a recoding for the screen goes to a buffer of the mask's own.
    if (texture_format() == 2 && !mappedBase) dataSize *= 2;
    if (dataSize > 0x7FFFFFFF) return 0;
    mask.dataSize = int32_t(dataSize);
    mask.pixels = nullptr;
    if (mappedBase) {
        mask.pixels = const_cast<uint8_t*>(mappedBase + start + kMaskHeader);
        mask.flags |= kMaskMapped | kMaskNotOwned;
    }
    return 1;
}

int mask_read_data(ibMask& mask, ByteReader& in, size_t offset) {
    if (!in.seek(offset)) return 0;
    bool keep;
    const int format = read_mask_kind(in, keep);
    if (!format) return 0;
    if (keep) mask.flags |= kMaskRaw;
    // The stored rows, whatever an earlier reading was recoded to.
    mask.pixelFormat = format;
    if (!in.seek(offset + kMaskHeader) || !mask.pixels) return 0;
    // Only the stored bytes are read; a buffer doubled for 16-bit screens keeps its tail for the conversion.
    const size_t fileBytes = texture_format() == 2 ? size_t(mask.dataSize) / 2 : size_t(mask.dataSize);
    const size_t stored = std::min(in.remaining(), fileBytes);
    if (!in.bytes(mask.pixels, stored)) return 0;
    if (size_t(mask.dataSize) > stored) std::memset(mask.pixels + stored, 0, size_t(mask.dataSize) - stored);
    // The rows are walked before anyone draws them.
    if (!mask_coding_sound(mask.pixels, stored, mask.width, mask.height, mask.pixelFormat)) {
        resourceError() = 3;
        return 0;
    }
    mask.flags |= kMaskLoaded;
    return 1;
}

std::unique_ptr<ibMask> mask_read(ByteReader& in, size_t size) {
    auto mask = std::make_unique<ibMask>("");
    const size_t start = in.pos();
    if (!mask_read_header(*mask, in, size, nullptr)) return nullptr;
    // mask_read_data writes every byte, and a mask it fails on is dropped: thousands of masks
    // cleared only to be overwritten made a good part of a route's load.
    if (!mask->allocate_data(mask->dataSize, false)) {
        resourceError() = 2;
        return nullptr;
    }
    ByteReader own(in.data() + start, size);
    if (!mask_read_data(*mask, own, 0)) return nullptr;
    in.seek(start + size);
    return mask;
}

std::unique_ptr<ibMask> mask_load(const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return nullptr;
    ByteReader in(bytes.data(), bytes.size());
    auto mask = mask_read(in, bytes.size());
    if (mask) mask->name = name;
    return mask;
}

int mask_load_header(ibMask& mask, const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return 0;
    ByteReader in(bytes.data(), bytes.size());
    return mask_read_header(mask, in, bytes.size(), nullptr);
}

int mask_load_data(ibMask& mask, const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return 0;
    ByteReader in(bytes.data(), bytes.size());
    return mask_read_data(mask, in, 0);
}
