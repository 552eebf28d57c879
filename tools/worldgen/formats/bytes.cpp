// Little-endian byte buffer that the file writers fill.
#include "tools/worldgen/formats/bytes.h"

#include <stdexcept>

namespace worldgen {

void Bytes::name(std::string_view text, size_t field) {
    if (text.size() >= field) throw std::logic_error("name too long for its field: " + std::string(text));
    append(text.data(), text.size());
    zeros(field - text.size());
}

}  // namespace worldgen
