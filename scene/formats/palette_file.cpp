// Palette files: "PLM", then colour, opacity, fog and intensity chunks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/device.h"
#include "scene/formats/chunk_list.h"
#include "scene/formats/data_file.h"
#include "scene/formats/readers.h"

namespace {

int current_table_format() {
    const int bytes = texture_format();
    return bytes == 2 ? 2 : bytes >= 3 ? 4 : 1;
}

enum class TableKind { Opacity, Fog, Intensity };

// Copies `count` tables of `bytes` each from the chunk into freshly allocated tables of the palette.
bool load_tables(ibPalette& palette, TableKind kind, int format, uint32_t count, uint32_t second,
                 size_t bytes, ByteReader& in) {
    if (bytes == 0 || count > 4096 || size_t(count) * bytes > in.remaining()) return false;
    if (palette.tableFormat != format) {
        palette.free_tables();
        palette.tableFormat = format;
    }
    size_t have = 0;
    switch (kind) {
    case TableKind::Opacity:
        palette.allocate_opacity_tables(int(count), int(second));
        have = palette.opacity_table_bytes();
        break;
    case TableKind::Fog:
        palette.allocate_fog_tables(int(count), int(second));
        have = palette.fog_table_bytes();
        break;
    case TableKind::Intensity:
        palette.allocate_intensity_tables(int(count));
        have = palette.intensity_table_bytes();
        break;
    }
    if (have != bytes) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* table = kind == TableKind::Opacity ? palette.opacity_table(int(i))
                         : kind == TableKind::Fog   ? palette.fog_table(int(i))
                                                    : palette.intensity_level(int(i));
        if (!table || !in.bytes(table, bytes)) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<ibPalette> palette_read_chunks(ByteReader& in, PaletteTablesRead& read) {
    read = PaletteTablesRead{};
    char magic[4];
    in.bytes(magic, 4);
    if (in.failed() || std::memcmp(magic, "PLM\0", 4) != 0) return nullptr;
    auto palette = std::make_unique<ibPalette>();
    palette->free_tables();
    const uint32_t length = in.u32();
    if (in.failed() || length > in.remaining()) return nullptr;
    // The chunks are read from inside the declared length only.
    ByteReader list(in.data(), in.pos() + length);
    list.seek(in.pos());
    while (!list.at_end()) {
        FileChunk c;
        if (!read_chunk(list, c)) return nullptr;
        const uint32_t n = c.size;
        ByteReader chunk = c.body(list);
        bool ok = true;
        if (c.is("PALT")) {
            const uint32_t entries = n / 3;
            for (uint32_t i = 0; i < entries && i < 256; ++i) chunk.bytes(palette->colours[i], 3);
        } else if (c.is("OPAC") || c.is("OP16")) {
            const bool wide = c.tag[2] == '1';
            const uint32_t tables = chunk.u32(), levels = chunk.u32();
            chunk.u32();
            ok = !chunk.failed() && levels <= 256 &&
                 load_tables(*palette, TableKind::Opacity, wide ? 2 : 1, tables, levels,
                             size_t(levels) * (wide ? 65536 : 256), chunk);
            read.opacity = true;
        } else if (c.is("FOG") || c.is("FO16")) {
            const bool wide = c.tag[2] == '1';
            const uint32_t parameter = chunk.u32(), tables = chunk.u32();
            chunk.u32();
            ok = !chunk.failed() && load_tables(*palette, TableKind::Fog, wide ? 2 : 1, tables,
                                                parameter, wide ? 65536 : 256, chunk);
            read.fog = true;
        } else if (c.is("INTE") || c.is("IN16")) {
            const bool wide = c.tag[2] == '1';
            chunk.u32();
            const uint32_t tables = chunk.u32();
            chunk.u32();
            ok = !chunk.failed() && load_tables(*palette, TableKind::Intensity, wide ? 2 : 1, tables, 0,
                                                wide ? 65536 : 256, chunk);
            read.intensity = true;
        }
        // A known chunk must be consumed exactly; its length is what the file says.
        if (!ok || chunk.failed()) return nullptr;
        if (c.next() > list.size()) break;
        list.seek(c.next());
    }
    return palette;
}

void palette_match_tables(ibPalette& palette, const PaletteTablesRead& read) {
    const int format = current_table_format();
    if (palette.tableFormat != format) {
        // Tables rebuilt for another screen depth still fade to the colour the file's own fog
        // tables faded to: towards entry 4 instead, a 16- or 32-bit picture's fog would part from
        // the 8-bit one's and from the sky drawn in the world's fog colour, a hard edge round
        // every fogged hill.
        const int fogColour = read.fog && palette.fogCount > 0 ? (palette.fogColourIndex & 0xFF) : 4;
        // ... and in as many levels (up to 32): in 8 the farthest level came 7/8 of the way, and
        // the far fogged hills stayed green against a sky the 8-bit fog reaches within 1/32.
        const int fogLevels = read.fog && palette.fogCount > 8 ? std::min(palette.fogCount, 32) : 8;
        palette.free_tables();
        palette.tableFormat = format;
        palette.build_opacity_tables(1, 5);
        palette.build_fog_tables(fogLevels, fogColour);
        palette.build_intensity_tables(8);
    } else {
        if (!read.opacity || palette.opacityCount == 0) palette.build_opacity_tables(1, 5);
        if (!read.fog || palette.fogCount == 0) palette.build_fog_tables(32, 4);
        if (!read.intensity || palette.intensityCount == 0) palette.build_intensity_tables(32);
    }
}

std::unique_ptr<ibPalette> palette_read(ByteReader& in) {
    PaletteTablesRead read;
    std::unique_ptr<ibPalette> palette = palette_read_chunks(in, read);
    if (palette) palette_match_tables(*palette, read);
    return palette;
}

std::unique_ptr<ibPalette> palette_load(const char* name) {
    std::vector<uint8_t> bytes;
    if (!read_resource_file(name, bytes)) return nullptr;
    ByteReader in(bytes.data(), bytes.size());
    return palette_read(in);
}
