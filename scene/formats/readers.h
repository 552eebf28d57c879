// The resource file readers: palettes, textures, masks, waves, fonts and the screenshot writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "display/font.h"
#include "display/image.h"
#include "display/mask.h"
#include "display/palette.h"
#include "scene/formats/byte_reader.h"
#include "scene/sound_sample.h"

struct ibSurface;

// Palette files ("PLM" with chunks). Null for a wrong magic or a file that does not hold what it declares.
std::unique_ptr<ibPalette> palette_read(ByteReader& in);
// palette_read in its two steps: the file's chunks (its colours and the tables it holds), then the tables
// matched to the current texture format, built from the colours where the file lacks them or holds another
// format. Only the first step depends on the file's bytes; the second is fixed-size work.
struct PaletteTablesRead {
    bool opacity = false, fog = false, intensity = false;
};
std::unique_ptr<ibPalette> palette_read_chunks(ByteReader& in, PaletteTablesRead& read);
void palette_match_tables(ibPalette& palette, const PaletteTablesRead& read);
std::unique_ptr<ibPalette> palette_load(const char* name);

// Texture files (TGA with an optional chunk list). The reader's positions are offsets in `in`.
int txr_read_header(ibImage& image, ByteReader& in, const uint8_t* mappedBase);
int txr_read_pixels(ibImage& image, ByteReader& in);
std::unique_ptr<ibImage> txr_read(ByteReader& in, const char* name, uint32_t flags);
std::unique_ptr<ibImage> txr_load(const char* name, uint32_t flags);
int txr_load_header(ibImage& image, const char* name);
int txr_load_pixels(ibImage& image, const char* name);

// Mask files ("MASK", "MSKR", "MS16", "MSK8"). `size` is the length of the mask's file data.
int mask_read_header(ibMask& mask, ByteReader& in, size_t size, const uint8_t* mappedBase);
int mask_read_data(ibMask& mask, ByteReader& in, size_t offset);
std::unique_ptr<ibMask> mask_read(ByteReader& in, size_t size);
std::unique_ptr<ibMask> mask_load(const char* name);
int mask_load_header(ibMask& mask, const char* name);
int mask_load_data(ibMask& mask, const char* name);

// Wave files: a 44-byte header that is skipped, then the samples.
std::unique_ptr<SoundSample> wav_read(ByteReader& in, size_t size);
std::unique_ptr<SoundSample> wav_load(const char* name);
void wav_set_data_size(SoundSample& sample, size_t size);
int wav_read_data(SoundSample& sample, ByteReader& in, size_t offset);
int wav_load_size(SoundSample& sample, const char* name);
int wav_load_data(SoundSample& sample, const char* name);
// Reads a shared-buffer sample's data in from its packed file or by name; 1 when it is loaded.
int wav_fetch(SoundSample& sample);

// Writes the surface's current page as a TGA file (colour-mapped for 1 byte per pixel); 1 on success.
// shown: the colours an 8-bit page is seen in, where they are not its palette's (the screen's,
// which fades and flashes change); null for the surface's own palette.
int tga_write(const ibSurface& surface, FILE* file, const uint8_t (*shown)[3] = nullptr);

// Fonts: ".fon" glyph sheets (texture files) and packed glyph files.
std::unique_ptr<ibFont> font_read_glyphs(ByteReader& in);
std::unique_ptr<ibFont> font_read_sheet(ByteReader& in);
std::unique_ptr<ibFont> font_load(const char* name);
