// Builders of small data files in the game's byte layouts, for the scene tests, fuzz seeds and benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixture {

// Little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& u8(uint32_t v) { data.push_back(uint8_t(v)); return *this; }
    Bytes& u16(uint32_t v) { u8(v); u8(v >> 8); return *this; }
    Bytes& u32(uint32_t v) { u16(v); u16(v >> 16); return *this; }
    Bytes& f32(float f) { uint32_t w; std::memcpy(&w, &f, 4); return u32(w); }
    Bytes& tag(const char* t) { for (int i = 0; i < 4; ++i) u8(uint8_t(t[i])); return *this; }
    Bytes& name32(const std::string& s) {
        for (size_t i = 0; i < 32; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    Bytes& raw(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    Bytes& raw(const Bytes& other) { return raw(other.data.data(), other.data.size()); }
    Bytes& str(const std::string& s) { return raw(s.data(), s.size()); }
    Bytes& pad4() { while (data.size() % 4) u8(0); return *this; }
    size_t size() const { return data.size(); }
    void put_u32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) data[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

// Block framing words of the scene file.
constexpr uint32_t kBegin = 111, kEnd = 222, kOpen = 333, kSeparator = 444, kClose = 555;

// A scene file: header, material names and a data section whose body the caller writes.
inline Bytes scene_file(const std::vector<std::string>& materials, const Bytes& body, bool withData = true) {
    Bytes f;
    f.str("B3D").u8(0);
    const uint32_t materialPos = materials.empty() ? 0 : 6;  // in 4-byte units: right after the header
    const uint32_t dataPos = withData ? uint32_t(6 + (materials.empty() ? 0 : 1 + 8 * materials.size())) : 0;
    f.u32(0).u32(materialPos).u32(0).u32(dataPos).u32(0);
    if (!materials.empty()) {
        f.u32(uint32_t(materials.size()));
        for (const auto& m : materials) f.name32(m);
    }
    if (withData) f.u32(kBegin).raw(body);
    return f;
}

// A block header: open mark, name and type.
inline Bytes& block(Bytes& b, const std::string& name, uint32_t type) {
    return b.u32(kOpen).name32(name).u32(type);
}

// A space node payload: identity matrix translated, mode, child count.
inline Bytes& space_payload(Bytes& b, float tx, float ty, float tz, uint32_t mode, uint32_t children) {
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, tx, ty, tz};
    for (float v : m) b.f32(v);
    return b.u32(mode).u32(children);
}

// A triangle face record over vertex indices a, b, c with the given file flags.
inline Bytes& face_record(Bytes& b, uint32_t fileFlags, uint32_t material, std::vector<uint32_t> indices,
                          float brightness = 1.0f) {
    b.u32(fileFlags).f32(brightness).u32(0).u32(material).u32(uint32_t(indices.size()));
    for (uint32_t i : indices) b.u32(i);
    return b;
}

// A segment payload (block 8): sphere, face count, faces.
inline Bytes& segment_payload(Bytes& b, uint32_t faces) {
    return b.f32(0).f32(0).f32(0).f32(1).u32(faces);
}

// A texture file: TGA, colour-mapped 8-bit (depth 8) or true colour, with optional chunk list.
inline Bytes tga(uint16_t w, uint16_t h, uint8_t imageType, uint8_t depth, uint16_t mapLength,
                 const std::vector<uint8_t>& pixels, const Bytes* chunks = nullptr, uint8_t descriptor = 0x20) {
    Bytes f;
    const uint8_t idLength = chunks ? 12 : 0;
    f.u8(idLength).u8(mapLength ? 1 : 0).u8(imageType).u16(0).u16(mapLength).u8(mapLength ? 24 : 0);
    f.u16(0).u16(0).u16(w).u16(h).u8(depth).u8(descriptor);
    size_t loffAt = 0;
    if (chunks) {
        f.tag("LOFF").u32(4);
        loffAt = f.size();
        f.u32(0);
    }
    for (uint16_t i = 0; i < mapLength; ++i) f.u8(i).u8(uint8_t(i * 2)).u8(uint8_t(i * 3));  // b, g, r
    f.raw(pixels.data(), pixels.size());
    if (chunks) {
        f.pad4();
        f.put_u32(loffAt, uint32_t(f.size()));
        f.raw(*chunks);
    }
    return f;
}

inline Bytes& chunk(Bytes& b, const char* tag, const Bytes& data) {
    b.tag(tag).u32(uint32_t(data.size())).raw(data);
    return b.pad4();
}

// A palette file with a colour chunk of n entries.
// A palette file around a chunk list.
inline Bytes palette_of(const Bytes& chunks) {
    Bytes f;
    f.str("PLM").u8(0).u32(uint32_t(chunks.size())).raw(chunks);
    return f;
}

inline Bytes palette_file(int entries) {
    Bytes palt;
    for (int i = 0; i < entries; ++i) palt.u8(uint8_t(i)).u8(uint8_t(255 - i)).u8(uint8_t(i / 2));
    Bytes body;
    chunk(body, "PALT", palt);
    return palette_of(body);
}

// A mask file: magic, size, 768 unused palette bytes, coded rows.
inline Bytes mask_file(const char* magic, uint16_t w, uint16_t h, const std::vector<uint8_t>& rows) {
    Bytes f;
    f.tag(magic).u16(w).u16(h);
    for (int i = 0; i < 768; ++i) f.u8(0);
    f.raw(rows.data(), rows.size());
    return f;
}

// A wave file: 44 header bytes, then samples.
inline Bytes wave_file(size_t samples) {
    Bytes f;
    f.str("RIFF").u32(uint32_t(36 + samples)).str("WAVEfmt ").u32(16).u16(1).u16(1).u32(22050).u32(22050);
    f.u16(1).u16(8).str("data").u32(uint32_t(samples));
    for (size_t i = 0; i < samples; ++i) f.u8(uint8_t(128 + (i % 32)));
    return f;
}

// A packed glyph font file: count, first - 32, cell width, height, widths at 250, glyphs at 344.
inline Bytes glyph_font(uint8_t count, uint8_t first, uint8_t cell, uint8_t height, bool proportional) {
    Bytes f;
    f.data.resize(344, 0);
    f.data[16] = count;
    f.data[17] = uint8_t(first - 32);
    f.data[19] = cell;
    f.data[20] = height;
    for (int i = 0; i < count; ++i) f.data[250 + size_t(i)] = proportional ? uint8_t(1 + i % cell) : 0;
    const size_t glyph = size_t((cell - 1) / 8 + 1) * height;
    for (size_t i = 0; i < count * glyph; ++i) f.u8(uint8_t(i * 37));
    return f;
}

}  // namespace fixture
