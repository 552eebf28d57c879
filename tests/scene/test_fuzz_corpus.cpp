// Writes the fuzzers' seed files when HAULWAY_FUZZ_CORPUS names the corpus folder (skipped otherwise).
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/scene/file_builder.h"
#include "tests/scene/scene_test.h"

using namespace fixture;

namespace {

// Writes one seed as root/target/name, replacing a file of that name left by an earlier run. The
// prefix byte goes in front of the body. With withPrefix false the body starts at the file's first
// byte and the prefix argument is ignored, as the scene seeds need.
void seed(const std::filesystem::path& root, const char* target, const char* name, uint8_t prefix,
          const Bytes& body, bool withPrefix = true) {
    // The stream does not create folders, so the target's own must exist before it opens.
    std::filesystem::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary);
    if (withPrefix) out.put(char(prefix));
    out.write(reinterpret_cast<const char*>(body.data.data()), std::streamsize(body.size()));
}

// Joins description items in the order given: the line, a zero byte, then the data's size and
// bytes. An item with empty data gets no size word at all, which is how keyword and plain lines
// are told from files here.
Bytes packed(std::initializer_list<std::pair<std::string, Bytes>> items) {
    Bytes b;
    for (const auto& [line, data] : items) {
        b.str(line).u8(0);
        if (!data.data.empty()) b.u32(uint32_t(data.size())).raw(data);
    }
    return b;
}

}  // namespace

TEST(FuzzCorpus, WriteSeeds) {
    const char* dir = std::getenv("HAULWAY_FUZZ_CORPUS");
    // GTEST_SKIP returns from the test, so the path below is never built from a null pointer. A
    // variable that is set but empty passes, and the seeds then go under the working directory.
    if (!dir) GTEST_SKIP() << "set HAULWAY_FUZZ_CORPUS to write the seeds";
    const std::filesystem::path root(dir);

    // Scene files: a space tree with a segment of faces, a viewer and a skipped block.
    Bytes tree;
    block(tree, "top", 24);
    space_payload(tree, 1, 2, 3, 0, 2);
    block(tree, "seg", 8);
    segment_payload(tree, 2);
    face_record(tree, 1, 0, {0, 1, 2});
    face_record(tree, 0x33, 1, {});
    // The second face was given no vertices; its last word is cut off and replaced by a count of
    // 3, followed by three records of an index and three floats.
    tree.data.resize(tree.size() - 4);  // rewrite the second face with lighting data
    tree.u32(3);
    for (uint32_t i = 0; i < 3; ++i) tree.u32(i + 1).f32(0).f32(0).f32(1);
    tree.u32(kClose);
    block(tree, "inner", 24);
    space_payload(tree, 0, 0, 0, 1, 0);
    // The first close ends "inner", the second "top", which has stayed open so that "seg" and
    // "inner" both lie inside it.
    tree.u32(kClose).u32(kClose);
    block(tree, "", 1).name32("top").name32("lvl:room").u32(kClose);
    block(tree, "", 0);
    for (int i = 0; i < 11; ++i) tree.u32(0);
    tree.u32(kClose).u32(kSeparator).u32(kEnd);
    seed(root, "fuzz_scene_file", "tree.b3d", 0, scene_file({"road", "wall"}, tree), false);
    Bytes preset;
    block(preset, "kind", 35);
    preset.f32(0).f32(0).f32(0).f32(1).u32(3).u32(0).u32(1);
    face_record(preset, 3 | 0x100, 1, {4, 5, 6, 7});
    preset.data.resize(preset.size() - 16);
    preset.u32(4);
    for (uint32_t i = 4; i < 8; ++i) preset.u32(i).f32(0).f32(1).f32(0.5f).f32(0.5f);
    preset.u32(kClose).u32(kEnd);
    seed(root, "fuzz_scene_file", "preset.b3d", 0, scene_file({"road", "wall"}, preset), false);

    // Resource descriptions: packed (odd first byte) and text (even).
    seed(root, "fuzz_resource_description", "packed.res", 1,
         packed({{"COLORS 1", {}}, {"x", {}}, {"EFFECTS 1", {}}, {"rain heavy", {}},
                 {"PALETTEFILES 1", {}}, {"p.plm", palette_file(4)},
                 {"TEXTUREFILES 2", {}}, {"a.txr", tga(4, 4, 1, 8, 4, std::vector<uint8_t>(16, 1))},
                 {"b.txr noload", tga(2, 2, 1, 8, 2, {0, 1, 1, 0})},
                 {"MASKFILES 1", {}}, {"m.msk", mask_file("MASK", 3, 1, {0x81, 0x02, 1, 2})},
                 {"SOUNDFILES 1", {}}, {"s.wav", wave_file(8)},
                 {"SOUNDS 1", {}}, {"hornSound 1", {}},
                 {"MATERIALS 3", {}}, {"road tex 1 col 2 att 2", {}}, {"wall msk 1 transp 0.5 rot 45", {}},
                 {"x y", {}}}));
    Bytes text;
    text.str("COLORS 1\nx\nEFFECTS 1\nfog 1 2\nSOUNDS 1\nhornSound 2\nMATERIALS 3\nroad col 1 move 1 2\n"
             "wall env 1 2 power 3\nroad ttx 1\nTEXTUREFILES 0\n");
    seed(root, "fuzz_resource_description", "text.pro", 0, text);

    // Textures: colour-mapped, with an "LVMP" block, with "LVLS" levels, and 16-bit with a pixel format.
    seed(root, "fuzz_texture", "mapped.txr", 0, tga(4, 4, 1, 8, 4, std::vector<uint8_t>(16, 2)));
    Bytes lvmp;
    // The first word is the size of what follows it: four words (16 bytes) and five single bytes,
    // 21 in all.
    lvmp.u32(16 + 5).u32(0).u32(2).u32(0).u32(1).u8(1).u8(2).u8(3).u8(0).u8(1);
    Bytes mipChunks;
    chunk(mipChunks, "LVMP", lvmp);
    mipChunks.tag("ENDR").u32(0);
    seed(root, "fuzz_texture", "lvmp.txr", 3, tga(4, 4, 1, 8, 4, std::vector<uint8_t>(16, 1), &mipChunks));
    Bytes lvlh, dims, data, levl, lvls, levelChunks;
    lvlh.u32(0).u32(8);
    dims.u32(1).u32(2).u32(2);
    data.u8(1).u8(2).u8(3).u8(0);
    // Chunks are built from the inside out, since each wraps a finished body: DIMS and DATA go
    // into LEVL, then LVLH and LEVL into LVLS. DATA's four bytes match the 1, 2, 2 in DIMS.
    chunk(levl, "DIMS", dims);
    chunk(levl, "DATA", data);
    chunk(lvls, "LVLH", lvlh);
    chunk(lvls, "LEVL", levl);
    chunk(levelChunks, "LVLS", lvls);
    levelChunks.tag("ENDR").u32(0);
    seed(root, "fuzz_texture", "lvls.txr", 0, tga(4, 4, 1, 8, 4, std::vector<uint8_t>(16, 3), &levelChunks));
    Bytes pfrm, formatChunks;
    // Bit masks for red, green and blue in 5-6-5 order; the fourth is zero, so no bits are left
    // for alpha.
    pfrm.u32(0xF800).u32(0x07E0).u32(0x001F).u32(0);
    chunk(formatChunks, "PFRM", pfrm);
    formatChunks.tag("ENDR").u32(0);
    seed(root, "fuzz_texture", "rgb16.txr", 2, tga(2, 2, 2, 16, 0, std::vector<uint8_t>(8, 0x5A), &formatChunks));
    seed(root, "fuzz_texture", "rgb24.txr", 3, tga(2, 2, 2, 24, 0, std::vector<uint8_t>(12, 0x7F)));

    // Palettes, masks, fonts and waves.
    seed(root, "fuzz_palette", "colours.plm", 0, palette_file(16));
    Bytes opac, inte, body;
    opac.u32(1).u32(2).u32(0);
    // 512 bytes make two runs of 256; the cast wraps at 256, so the second run repeats 0 to 255.
    for (int i = 0; i < 512; ++i) opac.u8(uint8_t(i));
    inte.u32(0).u32(1).u32(0);
    for (int i = 0; i < 256; ++i) inte.u8(uint8_t(255 - i));
    chunk(body, "OPAC", opac);
    chunk(body, "INTE", inte);
    seed(root, "fuzz_palette", "tables.plm", 0, palette_of(body));
    // Both rows come to the width of 5: the first skips three pixels and brings two, the second is
    // a single run of five.
    seed(root, "fuzz_mask", "mask.msk", 0, mask_file("MASK", 5, 2, {0x83, 0x02, 5, 9, 0x05, 1, 2, 3, 4, 5}));
    seed(root, "fuzz_mask", "ms16.msk", 1, mask_file("MS16", 2, 1, {0x02, 1, 0, 2, 0}));
    seed(root, "fuzz_font", "glyphs.sft", 0, glyph_font(4, 65, 8, 6, true));
    std::vector<uint8_t> sheet(16 * 32, 0);
    // The sheet is 16 pixels wide, so index 16 is the first pixel of the second stored row, just
    // beside the first row's 0.
    sheet[0] = sheet[1] = sheet[16] = 1;
    seed(root, "fuzz_font", "sheet.fon", 1, tga(16, 32, 1, 8, 2, sheet));
    seed(root, "fuzz_wave", "short.wav", 0, wave_file(16));
    seed(root, "fuzz_wave", "empty.wav", 1, wave_file(0));
}
