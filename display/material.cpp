// The material record: defaults, assignment, the words of a material line and the file layout.
#include "display/material.h"

#include <cstdlib>
#include <cstring>

#include "engine/stream.h"

// Moves a material between live fields, the words of a text line and a fixed 116-byte file record.
// parse_words clears the flags, then turns each word it knows into flag bits, values or both.
// pack_material_record and unpack_material_record use the same byte offsets through the small put
// and get helpers, so a change to one layout needs the same change in the other. Texture and mask
// are plain pointers that the destructor does not release; parsing and unpacking both null them
// and set only the indexes.
ibMaterial::~ibMaterial() = default;

// The texture pointer is copied as it is, so both materials then refer to one image. Fields
// outside the list, such as the rotation point that goes with rotation, keep the target's values.
void ibMaterial::assign(ibMaterial& to, const ibMaterial& from)
{
    to.flags = from.flags;
    to.colour = from.colour;
    std::memcpy(to.name, from.name, sizeof to.name);
    to.transparency = from.transparency;
    to.texture = from.texture;
    to.moveU = from.moveU;
    to.moveV = from.moveV;
    to.rotation = from.rotation;
    to.textureIndex = from.textureIndex;
    to.maskIndex = from.maskIndex;
}

void ibMaterial::parse_words(char* words, bool hardware)
{
    // Only these three are reset. Every other field keeps what it held, so parsing into a used
    // material carries over the values its new line does not mention.
    flags = 0;
    texture = nullptr;
    mask = nullptr;
    char* cursor = words;
    auto next_int = [&]() {
        char* w = next_token(&cursor);
        // A missing number reads as 0, and so does text that atoi cannot convert.
        return w ? std::atoi(w) : 0;
    };
    auto next_float = [&]() {
        char* w = next_token(&cursor);
        return w ? float(std::atof(w)) : 0.0f;
    };
    // Words that match no branch are skipped. A branch takes its numbers blindly, so "move 1 noz"
    // reads noz as the second number: moveV becomes 0 and the noz flag is not set.
    while (char* w = next_token(&cursor)) {
        if (!std::strcmp(w, "tex")) {
            flags |= kMatTextured;
            // The line counts textures from 1 and the field from 0: "tex 5" stores 4, and a
            // missing number stores -1.
            textureIndex = next_int() - 1;
        } else if (!std::strcmp(w, "ttx")) {
            flags |= kMatTextured | kMatTextured2;
            textureIndex = next_int() - 1;
        } else if (!std::strcmp(w, "itx")) {
            flags |= kMatTextured | kMatTextured3;
            textureIndex = next_int() - 1;
        } else if (!std::strcmp(w, "col")) {
            colour = next_int() - 1;
        } else if (!std::strcmp(w, "msk")) {
            flags |= kMatMasked;
            maskIndex = next_int() - 1;
        } else if (!std::strcmp(w, "power")) {
            power = next_int();
        } else if (!std::strcmp(w, "att")) {
            flags |= kMatAttribute;
            att = next_int();
        } else if (!std::strcmp(w, "coord")) {
            coord = next_int();
        } else if (!std::strcmp(w, "move")) {
            flags |= kMatMove;
            moveU = next_float();
            moveV = next_float();
        } else if (!std::strcmp(w, "transp")) {
            flags |= kMatTransparent;
            transparency = next_float();
            // Without a hardware device a transparent material gets the same two bits as the words
            // noz and nof.
            if (!hardware)
                flags |= kMatNoDepth | kMatNoFog;
        } else if (!std::strcmp(w, "specular")) {
            // With a null cursor the earlier value stays, whereas words without this test store 0.
            if (cursor)
                specular = next_float();
        } else if (!std::strcmp(w, "reflect")) {
            flags |= kMatReflect;
            if (cursor)
                reflect = next_float();
        } else if (!std::strcmp(w, "env")) {
            flags |= kMatEnvironment;
            envU = next_float();
            envV = next_float();
        } else if (!std::strcmp(w, "rot")) {
            flags |= kMatRotate;
            // Degrees become radians: "rot 90" stores about 1.5708.
            rotation = next_float() * 3.1415926f / 180.0f;
        } else if (!std::strcmp(w, "RotPoint")) {
            rotPointU = next_float();
            rotPointV = next_float();
        } else if (!std::strcmp(w, "noz")) {
            flags |= kMatNoDepth;
        } else if (!std::strcmp(w, "nof")) {
            flags |= kMatNoFog;
        } else if (!std::strcmp(w, "notile")) {
            flags |= kMatNoTile;
        } else if (!std::strcmp(w, "usecol")) {
            flags |= kMatUseColour;
        }
    }
}

namespace {

void put32(uint8_t* p, uint32_t v)
{
    // Writing byte by byte fixes the order on any host: 0x12345678 becomes 78 56 34 12.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void putf(uint8_t* p, float f)
{
    uint32_t v;
    // Copying the bits avoids the undefined behaviour of reading a float through an integer
    // pointer.
    std::memcpy(&v, &f, 4);
    put32(p, v);
}

float getf(const uint8_t* p)
{
    uint32_t v = get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace

void pack_material_record(const ibMaterial& m, uint8_t out[kMaterialRecordSize])
{
    // Clearing first leaves 0 in the slots at 60, 64 and 108, which no line below writes.
    std::memset(out, 0, kMaterialRecordSize);
    std::memcpy(out, m.name, 32);
    out[31] = 0;
    put32(out + 32, m.flags);
    put32(out + 36, uint32_t(m.power));
    put32(out + 40, uint32_t(m.colour));
    put32(out + 44, uint32_t(m.att));
    put32(out + 48, uint32_t(m.coord));
    put32(out + 52, uint32_t(m.textureIndex));
    put32(out + 56, uint32_t(m.maskIndex));
    // 60: mask pointer, 64: texture pointer: not kept in files
    putf(out + 68, m.moveU);
    putf(out + 72, m.moveV);
    putf(out + 76, m.transparency);
    putf(out + 80, m.specular);
    putf(out + 84, m.envU);
    putf(out + 88, m.envV);
    putf(out + 92, m.reflect);
    putf(out + 96, m.rotation);
    putf(out + 100, m.rotPointU);
    putf(out + 104, m.rotPointV);
    // 108: hardware material pointer: not kept
    put32(out + 112, m.hardwareHandle);
}

void unpack_material_record(const uint8_t in[kMaterialRecordSize], ibMaterial& m)
{
    std::memcpy(m.name, in, 32);
    m.name[31] = 0;  // a name without its terminator stays inside the record
    m.flags = get32(in + 32);
    // The cast restores negative values: an att of -1 is stored as 0xFFFFFFFF and comes back as
    // -1.
    m.power = int32_t(get32(in + 36));
    m.colour = int32_t(get32(in + 40));
    m.att = int32_t(get32(in + 44));
    m.coord = int32_t(get32(in + 48));
    m.textureIndex = int32_t(get32(in + 52));
    m.maskIndex = int32_t(get32(in + 56));
    m.mask = nullptr;
    m.texture = nullptr;
    m.moveU = getf(in + 68);
    m.moveV = getf(in + 72);
    m.transparency = getf(in + 76);
    m.specular = getf(in + 80);
    m.envU = getf(in + 84);
    m.envV = getf(in + 88);
    m.reflect = getf(in + 92);
    m.rotation = getf(in + 96);
    m.rotPointU = getf(in + 100);
    m.rotPointV = getf(in + 104);
    m.hardwareMaterial = nullptr;
    // The handle stored at offset 112 is not read back, so an unpacked material starts without a
    // hardware material.
    m.hardwareHandle = 0;
}
