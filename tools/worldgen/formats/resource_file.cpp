// Writer of packed resource descriptions (.res).
#include "tools/worldgen/formats/resource_file.h"

#include <stdexcept>

#include "tools/worldgen/formats/bytes.h"

namespace worldgen {

// Collects sections in call order and packs them into one buffer. bytes writes each keyword with
// its item count, then the item lines, with a length and contents where the section carries data;
// line throws on empty or over-long text, so no partial result is returned.
void ResourceFile::section(const std::string& keyword, std::vector<ResourceItem> items, bool with_data) {
    sections_.push_back({keyword, std::move(items), with_data});
}

namespace {
void line(Bytes& out, const std::string& text) {
    // The reader keeps at most 119 characters of a line.
    if (text.size() > 119 || text.empty()) throw std::logic_error("bad resource line: " + text);
    out.append(text.data(), text.size());
    out.u8(0);
}
}  // namespace

std::vector<uint8_t> ResourceFile::bytes() const {
    Bytes out;
    for (const Section& s : sections_) {
        line(out, s.keyword + " " + std::to_string(s.items.size()));
        for (const ResourceItem& item : s.items) {
            line(out, item.line);
            if (s.with_data) {
                // Empty data still gets its length word, 0.
                out.u32(static_cast<uint32_t>(item.data.size()));
                out.append(item.data);
            }
        }
    }
    return out.data();
}

}  // namespace worldgen
