// The material record: how a face is drawn (colour or texture, mask, transparency, animation).
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/hardware.h"

struct ibImage;
struct ibMask;

enum MaterialFlag : uint32_t {
    kMatTextured = 0x0001,
    kMatTextured2 = 0x0002,
    kMatMove = 0x0004,
    kMatRotate = 0x0008,
    kMatMasked = 0x0010,
    kMatTransparent = 0x0020,
    kMatTextured3 = 0x0040,
    kMatNoDepth = 0x0080,
    kMatNoFog = 0x0100,
    kMatNoTile = 0x0200,
    kMatAttribute = 0x0400,
    kMatEnvironment = 0x0800,
    kMatUseColour = 0x1000,
    kMatReflect = 0x2000,
};

struct ibMaterial {
    ibMaterial() = default;
    ~ibMaterial();
    ibMaterial(const ibMaterial&) = delete;
    ibMaterial& operator=(const ibMaterial&) = delete;

    // Copies flags, colour, name, transparency, texture, move, rotation and
    // the texture and mask indexes; the rest of to stays.
    static void assign(ibMaterial& to, const ibMaterial& from);

    // Applies the words of a material line after its name (the line is cut
    // in place). hardware: a hardware device will make the material.
    void parse_words(char* words, bool hardware);

    char name[32] = {};
    uint32_t flags = 0;
    int32_t power = 0;
    int32_t colour = 0;
    int32_t att = -1;
    int32_t coord = 0;
    int32_t textureIndex = 0;
    int32_t maskIndex = 0;
    ibMask* mask = nullptr;
    ibImage* texture = nullptr;
    float moveU = 0, moveV = 0;
    float transparency = 0;
    float specular = 0;
    float envU = 1, envV = 1;
    float reflect = 0;
    float rotation = 0;
    float rotPointU = 0, rotPointV = 0;
    HardwareMaterial* hardwareMaterial = nullptr;
    uint32_t hardwareHandle = 0;
};

// The record as it is laid out in files: 116 bytes, little-endian, pointers as 0.
constexpr size_t kMaterialRecordSize = 116;
void pack_material_record(const ibMaterial& material, uint8_t out[kMaterialRecordSize]);
void unpack_material_record(const uint8_t in[kMaterialRecordSize], ibMaterial& material);
