// Writer of packed resource descriptions (.res): NUL-terminated keyword and item lines, each file
// item followed by its length and the file's own bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace worldgen {

struct ResourceItem {
    std::string line;            // the item line: a name, or a material name and its parameters
    std::vector<uint8_t> data;   // the file's bytes (file sections only)
};

class ResourceFile {
public:
    // Sections in the order they are written. Keyword examples: "PALETTEFILES", "TEXTUREFILES",
    // "BACKFILES", "MATERIALS".
    void section(const std::string& keyword, std::vector<ResourceItem> items, bool with_data);
    std::vector<uint8_t> bytes() const;

private:
    struct Section {
        std::string keyword;
        std::vector<ResourceItem> items;
        bool with_data;
    };
    std::vector<Section> sections_;
};

}  // namespace worldgen
