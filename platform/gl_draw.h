// Drawing through the OpenGL context: textures, vertex buffers, the drawing state and the draws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gl {

using TextureId = uint32_t;  // 0 is none
using BufferId = uint32_t;

enum class TexelFormat {
  rgb565,    // 16-bit 5-6-5
  rgb555,    // 16-bit x-5-5-5, always opaque
  argb4444,  // 16-bit 4-4-4-4 with alpha in the top bits
  alpha8,    // one byte of coverage: white with that alpha
};

// A texture of width x height texels holding one level. Pixels may be null (filled later).
TextureId create_texture(int width, int height, TexelFormat format, const void* pixels);
// Replaces the texels of a rectangle (rows of w texels, packed).
void upload_texture(TextureId texture, int x, int y, int w, int h, const void* pixels);
// The level's texels as stored (2 bytes each, or 1 for alpha8); false when there is no such texture.
bool read_texture(TextureId texture, void* out);
// May be called from any thread: a texture released elsewhere is deleted on the context's thread.
void delete_texture(TextureId texture);

BufferId create_buffer(const void* data, size_t bytes);
void update_buffer(BufferId buffer, size_t offset, const void* data, size_t bytes);
void delete_buffer(BufferId buffer);

enum class Primitive : uint8_t { points, lines, triangles, strip, fan };

// Vertices are 32 bytes. screen: x, y (frame pixels from the top-left), z (0 near .. 1 far), 1/w,
// colour, specular, u, v. lit: x, y, z, a reserved word, colour, specular, u, v (placed by the
// world, view and projection). normal: x, y, z, normal x, y, z, u, v (placed, and lit by the lamps
// and the material). Colours are 0xAARRGGBB.
enum class VertexKind : uint8_t { screen, lit, normal };

// What a texture stage does with its texel: modulate multiplies (stage 0: texel x diffuse; later
// stages texel x current), blend_texture_alpha mixes the current colour towards the texel by the
// texel's alpha, select_current keeps the current value.
enum class StageOp : uint32_t { disable, modulate, blend_texture_alpha, select_current };

// Every field of the drawing state is four bytes wide, so that states compare byte for byte.
struct Stage {
  TextureId texture = 0;  // none: the texel is white
  StageOp colour = StageOp::disable;
  StageOp alpha = StageOp::disable;
  uint32_t coordSet = 0;  // 0: the vertex's own u, v; k: extra pair k - 1
  uint32_t clamp = 0;     // clamp addressing (else wrap)
  uint32_t point = 0;     // point filtering (else linear)
  uint32_t keyed = 0;     // texels of value 0 are not drawn
};

struct Lamp {
  int type = 0;  // 1 directional, 2 point, 3 spot
  float position[3] = {}, direction[3] = {};
  float colour[3] = {};
  float range = 0.0f, falloff = 1.0f;
  float attenuation[3] = {1.0f, 0.0f, 0.0f};
  float theta = 0.0f, phi = 0.0f;  // spot: full inner and outer cone angles
};

constexpr int kMaxLamps = 20;
constexpr int kMaxStages = 8;

// Everything a draw depends on. Plain data compared byte for byte: draws of equal states over one
// buffer are joined into one call.
struct State {
  State();
  // Row-vector matrices (p' = p M), row after row.
  float world[16], view[16], projection[16];
  int viewport[4];         // x, y (from the frame's top-left), width, height; screen vertices
                           // are placed in the whole frame whatever it says
  int scissor[4];          // the same; width 0 draws nowhere
  uint32_t depthTest, depthWrite, depthAlways;
  uint32_t blend;          // source alpha over the frame
  uint32_t cull;           // 0 none, 1 faces clockwise on the screen, 2 counter-clockwise
  uint32_t alphaTest;      // fragments with alpha below a half are not drawn
  uint32_t fog, specularOn, lighting;
  float fogStart, fogEnd;
  float fogColour[3];
  float ambientLight[3];
  float diffuse[4], ambient[4], specular[4], emissive[4];
  // Multiplies the colour of pre-lit vertices (VertexKind::lit): white leaves them as they are.
  float tint[4];
  float power;
  float eye[3];            // the viewer in world coordinates (for specular highlights)
  int lampCount;
  Lamp lamps[kMaxLamps];
  int stageCount;          // stages in use (the first disabled one ends them)
  Stage stages[kMaxStages];
};

struct Geometry {
  VertexKind kind = VertexKind::screen;
  // Vertices from memory, or from a buffer at a byte offset.
  const void* vertices = nullptr;
  BufferId vertexBuffer = 0;
  size_t vertexOffset = 0;
  int vertexCount = 0;
  // Optional 16-bit indices, from memory or a buffer.
  const uint16_t* indices = nullptr;
  BufferId indexBuffer = 0;
  size_t indexOffset = 0;
  int indexCount = 0;
  // Extra texture coordinate sets: extraSets (u, v) pairs per vertex, vertex after vertex.
  const float* extra = nullptr;
  BufferId extraBuffer = 0;
  size_t extraOffset = 0;
  int extraSets = 0;
};

void draw(const State& state, Primitive primitive, const Geometry& geometry);
// Fills a rectangle of the frame (x, y from the top-left, width, height) with a colour and/or
// the far depth.
void clear(const int rect[4], bool colour, uint32_t rgb, bool depth);
// Sends what is queued to the driver.
void flush();
// Draws made and draws joined since the counter was last taken (for the benchmark).
struct DrawCounts {
  long calls = 0, joined = 0, uploadedBytes = 0;
};
DrawCounts take_draw_counts();

}  // namespace platform::gl
