// Drawing through the OpenGL context: textures and buffers, the state sent to the programs, and
// draws joined while their state stays the same.
#include "platform/gl_draw.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "platform/gl_internal.h"
#include "platform/gl_shaders.h"

namespace platform::gl {

// The states are compared with memcmp, so a stage may hold no padding: seven four-byte fields give
// 28 bytes. A field of another width, or an added one, stops the build here until the count is
// looked at again.
static_assert(sizeof(Stage) == 7 * 4, "stages compare byte for byte");
// One int and sixteen floats make 68 bytes. Since the comparison is of bytes, 0.0 and -0.0 count
// as different; that costs a join or an upload but never mixes two states.
static_assert(sizeof(Lamp) == 17 * 4, "lamps compare byte for byte");

// Starts from all zero bytes and then sets the few values that must not be zero. Viewport and
// scissor stay at width 0, so nothing shows until the caller sets at least the scissor.
State::State() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  // Indices 0, 5, 10 and 15 are the diagonal, which makes each matrix the identity.
  for (float* m : {world, view, projection})
    for (int i = 0; i < 4; ++i) m[i * 5] = 1.0f;
  diffuse[0] = diffuse[1] = diffuse[2] = diffuse[3] = 1.0f;
  tint[0] = tint[1] = tint[2] = tint[3] = 1.0f;
  fogStart = 1.0f;
  fogEnd = 2.0f;
}

namespace detail {
namespace {

// Size of each streaming buffer: 4 << 20 is 4194304 bytes. A single larger upload gets storage of
// its own size in stream().
constexpr size_t kStreamBytes = 4u << 20;

// A texture or buffer let go on another thread. The generation tells whether the name still
// belongs to the open context, because a later context may hand out the same number for something
// else.
struct Released {
  uint32_t generation;
  GLuint name;
  bool texture;
};

// The GL objects used for drawing and a copy of what the driver was last told. The copy saves
// repeated GL calls, so code that changes one of these settings directly must update the copy too,
// or a later draw skips a call it needs. The -1 and ~0u values match no real setting and force the
// first call through.
struct Drawing {
  Program programs[3][kMaxStages + 1];
  GLuint samplers[4] = {};  // wrap linear, wrap point, clamp linear, clamp point
  GLuint vao = 0;
  GLuint stream = 0;        // vertices from memory go through this buffer
  size_t streamAt = 0;
  GLuint indexStream = 0;
  size_t indexStreamAt = 0;
  // Sampler and texture bound to each unit.
  GLuint boundTexture[kMaxStages] = {};
  GLuint boundSampler[kMaxStages] = {};
  // Fixed-function switches as the driver has them.
  int glDepthTest = -1, glDepthWrite = -1, glDepthFunc = -1, glBlend = -1, glCull = -1, glScissor = -1;
  int glViewport[4] = {-1, -1, -1, -1}, glScissorRect[4] = {-1, -1, -1, -1};
  // The attribute layout last set up.
  GLuint layoutBuffer = ~0u, layoutExtra = ~0u;
  size_t layoutOffset = ~size_t(0), layoutExtraOffset = ~size_t(0);
  int layoutKind = -1, layoutSets = -1;
  DrawCounts counts;
  bool started = false;
};

// Used without a lock, so it belongs to the context's thread; the release paths of other threads
// touch g_released instead.
Drawing g;

// What each texture was made as, so that read-back and uploads use its own layout.
struct TextureInfo {
  int width, height;
  TexelFormat format;
};
std::unordered_map<GLuint, TextureInfo> g_textures;

// Guards g_released alone, the list that delete_texture and delete_buffer fill from other threads.
std::mutex g_releasedLock;
std::vector<Released> g_released;

// A draw being joined: further faces of the same state over the same buffer are added to it.
struct Pending {
  // While this is set, a draw has been accepted but not yet sent. Whatever changes something it
  // reads, or must come after it on the frame, calls finish_pending() first.
  bool active = false;
  // A copy, since the caller may change its own state before the joined draw goes out.
  State state;
  Primitive primitive = Primitive::fan;
  VertexKind kind = VertexKind::lit;
  GLuint buffer = 0, extraBuffer = 0;
  int extraSets = 0;
  // First vertex and vertex count of each joined face, index for index, in the form
  // glMultiDrawArrays takes. Every fan or strip stays a primitive of its own.
  std::vector<GLint> firsts;
  std::vector<GLsizei> counts;
};
Pending g_pending;

GLenum gl_primitive(Primitive p) {
  switch (p) {
    case Primitive::points: return GL_POINTS;
    case Primitive::lines: return GL_LINES;
    case Primitive::triangles: return GL_TRIANGLES;
    case Primitive::strip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

void set_switch(int& cached, int want, GLenum cap) {
  if (cached == want) return;
  cached = want;
  if (want) glEnable(cap);
  else glDisable(cap);
}

// GL counts rows from the bottom of the frame.
void to_gl_rect(const int r[4], int out[4]) {
  // In a frame 480 high, the rectangle 10, 20, 100, 50 becomes 10, 410, 100, 50, because 480 - 20
  // - 50 = 410. Negative sizes become 0, as GL refuses them with an error.
  out[0] = r[0];
  out[1] = frame().height - r[1] - r[3];
  out[2] = r[2] > 0 ? r[2] : 0;
  out[3] = r[3] > 0 ? r[3] : 0;
}

// Brings the driver's fixed switches in line with the state, calling GL only where the cached
// value differs. The rectangles depend on the frame's height at the time of this call, not at the
// time the draw was queued.
void apply_fixed(const State& s, VertexKind kind) {
  set_switch(g.glDepthTest, s.depthTest ? 1 : 0, GL_DEPTH_TEST);
  if (g.glDepthWrite != int(s.depthWrite != 0)) {
    g.glDepthWrite = s.depthWrite != 0;
    glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
  }
  // Depth testing by less-or-equal lets a face drawn again at the same depth pass, as further
  // passes over one surface need.
  const int func = s.depthAlways ? GL_ALWAYS : GL_LEQUAL;
  if (g.glDepthFunc != func) {
    g.glDepthFunc = func;
    glDepthFunc(GLenum(func));
  }
  set_switch(g.glBlend, s.blend ? 1 : 0, GL_BLEND);
  // Windings as seen on the screen: the frame shows the same picture, rows counted the other way.
  if (g.glCull != int(s.cull)) {
    g.glCull = int(s.cull);
    if (s.cull == 0) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      // Back faces are culled, so the front is set to the winding that stays: cull 1 drops
      // clockwise faces by calling the counter-clockwise ones front.
      glFrontFace(s.cull == 1 ? GL_CCW : GL_CW);
    }
  }
  int vp[4];
  // Screen vertices are already in frame pixels, so they get the whole frame as viewport; the
  // state's scissor still cuts them.
  if (kind == VertexKind::screen) {
    vp[0] = 0;
    vp[1] = 0;
    vp[2] = frame().width;
    vp[3] = frame().height;
  } else {
    to_gl_rect(s.viewport, vp);
  }
  if (std::memcmp(vp, g.glViewport, sizeof vp) != 0) {
    std::memcpy(g.glViewport, vp, sizeof vp);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
  }
  // The scissor test stays on for every draw; a draw without a limit passes the whole frame as its
  // rectangle.
  set_switch(g.glScissor, 1, GL_SCISSOR_TEST);
  int sc[4];
  to_gl_rect(s.scissor, sc);
  if (std::memcmp(sc, g.glScissorRect, sizeof sc) != 0) {
    std::memcpy(g.glScissorRect, sc, sizeof sc);
    glScissor(sc[0], sc[1], sc[2], sc[3]);
  }
}

// Binds texture and sampler of each stage in use to the unit of the same number. Units beyond
// stageCount keep what they had.
void bind_stages(const State& s) {
  for (int i = 0; i < s.stageCount && i < kMaxStages; ++i) {
    const Stage& st = s.stages[i];
    if (g.boundTexture[i] != st.texture) {
      glActiveTexture(GL_TEXTURE0 + GLenum(i));
      glBindTexture(GL_TEXTURE_2D, st.texture);
      g.boundTexture[i] = st.texture;
    }
    // The index follows the order in which start_drawing() makes the samplers: clamp adds 2 and
    // point adds 1, so clamped point filtering is sampler 3.
    const GLuint sampler = g.samplers[(st.clamp ? 2 : 0) + (st.point ? 1 : 0)];
    if (g.boundSampler[i] != sampler) {
      glBindSampler(GLuint(i), sampler);
      g.boundSampler[i] = sampler;
    }
  }
}

// Sends the state to the program in use, which must be p, since glUniform calls act on the current
// program. Uniform values stay with their program, so each one remembers the state it last
// received and an equal one is skipped.
void upload_uniforms(Program& p, const State& s) {
  const int fw = frame().width, fh = frame().height;
  // The frame size is not part of the state, so it is compared separately; otherwise a resize
  // would leave the old size in the program.
  if (p.hasUploaded && p.uploadedFrame[0] == fw && p.uploadedFrame[1] == fh &&
      std::memcmp(&p.uploaded, &s, sizeof s) == 0)
    return;
  // GL reads every four floats as a column, so a row-vector matrix stored row after row arrives
  // transposed. That is the form in which matrix times column vector gives the same result as p M,
  // and no transpose flag is needed.
  glUniformMatrix4fv(p.world, 1, GL_FALSE, s.world);
  glUniformMatrix4fv(p.view, 1, GL_FALSE, s.view);
  glUniformMatrix4fv(p.projection, 1, GL_FALSE, s.projection);
  glUniform2f(p.frame, float(fw), float(fh));
  glUniform1i(p.lighting, s.lighting ? 1 : 0);
  glUniform1i(p.specularOn, s.specularOn ? 1 : 0);
  glUniform3fv(p.ambientLight, 1, s.ambientLight);
  glUniform3fv(p.eye, 1, s.eye);
  glUniform4fv(p.diffuse, 1, s.diffuse);
  glUniform4fv(p.ambient, 1, s.ambient);
  glUniform4fv(p.specular, 1, s.specular);
  glUniform4fv(p.emissive, 1, s.emissive);
  glUniform4fv(p.tint, 1, s.tint);
  glUniform1f(p.power, s.power);
  // The count is held to 0..kMaxLamps, which keeps the arrays below within bounds.
  const int lamps = s.lampCount < 0 ? 0 : s.lampCount > kMaxLamps ? kMaxLamps : s.lampCount;
  glUniform1i(p.lampCount, lamps);
  if (lamps > 0) {
    GLint type[kMaxLamps];
    float pos[kMaxLamps * 3], dir[kMaxLamps * 3], colour[kMaxLamps * 3], att[kMaxLamps * 3], cone[kMaxLamps * 4];
    for (int i = 0; i < lamps; ++i) {
      const Lamp& l = s.lamps[i];
      type[i] = l.type;
      std::memcpy(pos + 3 * i, l.position, 12);
      std::memcpy(dir + 3 * i, l.direction, 12);
      std::memcpy(colour + 3 * i, l.colour, 12);
      std::memcpy(att + 3 * i, l.attenuation, 12);
      cone[4 * i] = l.range;
      cone[4 * i + 1] = l.falloff;
      // The state holds full cone angles in radians, while the cosine is taken of the half angle
      // from the axis. A full angle of 60 degrees gives cos 30, about 0.866.
      cone[4 * i + 2] = std::cos(l.theta * 0.5f);
      cone[4 * i + 3] = std::cos(l.phi * 0.5f);
    }
    glUniform1iv(p.lampType, lamps, type);
    glUniform3fv(p.lampPos, lamps, pos);
    glUniform3fv(p.lampDir, lamps, dir);
    glUniform3fv(p.lampColour, lamps, colour);
    glUniform3fv(p.lampAtt, lamps, att);
    glUniform4fv(p.lampCone, lamps, cone);
  }
  GLint colourOp[kMaxStages] = {}, alphaOp[kMaxStages] = {}, coord[kMaxStages] = {}, keyed[kMaxStages] = {},
        has[kMaxStages] = {};
  for (int i = 0; i < s.stageCount && i < kMaxStages; ++i) {
    colourOp[i] = GLint(s.stages[i].colour);
    alphaOp[i] = GLint(s.stages[i].alpha);
    // Sets 1 to 7 are the extra pairs, as layout() has seven locations for them; a larger number
    // falls back to the vertex's own u, v.
    coord[i] = GLint(s.stages[i].coordSet > 7 ? 0 : s.stages[i].coordSet);
    keyed[i] = s.stages[i].keyed ? 1 : 0;
    has[i] = s.stages[i].texture != 0;
  }
  glUniform1iv(p.colourOp, kMaxStages, colourOp);
  glUniform1iv(p.alphaOp, kMaxStages, alphaOp);
  glUniform1iv(p.coord, kMaxStages, coord);
  glUniform1iv(p.keyed, kMaxStages, keyed);
  glUniform1iv(p.hasTexture, kMaxStages, has);
  glUniform1i(p.fog, s.fog ? 1 : 0);
  glUniform1i(p.alphaTest, s.alphaTest ? 1 : 0);
  glUniform3fv(p.fogColour, 1, s.fogColour);
  glUniform1f(p.fogStart, s.fogStart);
  glUniform1f(p.fogEnd, s.fogEnd);
  // Recorded after the uploads, so that the next call with the same bytes and frame size returns
  // at once.
  std::memcpy(static_cast<void*>(&p.uploaded), &s, sizeof s);
  p.uploadedFrame[0] = fw;
  p.uploadedFrame[1] = fh;
  p.hasUploaded = true;
}

// Finds the program for a vertex kind and stage count, building it on first use, and makes it
// current. Null means it could not be built, and the caller drops the draw.
Program* program_for(const State& s, VertexKind kind) {
  int stages = s.stageCount < 0 ? 0 : s.stageCount > kMaxStages ? kMaxStages : s.stageCount;
  Program& p = g.programs[int(kind)][stages];
  if (!p.id) {
    std::string log;
    if (!build_program(p, kind, stages, log)) {
      std::fprintf(stderr, "OpenGL shader: %s\n", log.c_str());
      return nullptr;
    }
  }
  glUseProgram(p.id);
  return &p;
}

// Points the attributes at a vertex buffer (from offset) and an extra-coordinate buffer.
void layout(VertexKind kind, GLuint buffer, size_t offset, GLuint extra, size_t extraOffset, int sets) {
  if (g.layoutBuffer == buffer && g.layoutOffset == offset && g.layoutKind == int(kind) &&
      g.layoutExtra == extra && g.layoutExtraOffset == extraOffset && g.layoutSets == sets)
    return;
  // The cache is filled before the pointers are set; storing ~0u in layoutBuffer elsewhere is what
  // forces this path again.
  g.layoutBuffer = buffer;
  g.layoutOffset = offset;
  g.layoutKind = int(kind);
  g.layoutExtra = extra;
  g.layoutExtraOffset = extraOffset;
  g.layoutSets = sets;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  auto at = [&](size_t bytes) { return reinterpret_cast<const void*>(offset + bytes); };
  glEnableVertexAttribArray(0);
  // Every vertex kind is 32 bytes and has u, v at byte 24. Only screen vertices use the fourth
  // float, 1/w; for lit ones that word is reserved and left out.
  glVertexAttribPointer(0, kind == VertexKind::screen ? 4 : 3, GL_FLOAT, GL_FALSE, 32, at(0));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 32, at(24));
  if (kind == VertexKind::normal) {
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    glEnableVertexAttribArray(4);
    // The normal fills bytes 12 to 23, where the other kinds keep their fourth word and two
    // colours, so the attributes of one layout are switched off when the other is set.
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, 32, at(12));
  } else {
    glDisableVertexAttribArray(4);
    glEnableVertexAttribArray(1);
    // A colour 0xAARRGGBB lies in little-endian memory as B, G, R, A. GL_BGRA puts the bytes back
    // in order, and GL accepts it here only with normalised values.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32, at(16));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32, at(20));
  }
  // glVertexAttribPointer takes the buffer bound at that moment, so the extra coordinates need
  // their own bind before their pointers are set.
  if (sets > 0 && extra) glBindBuffer(GL_ARRAY_BUFFER, extra);
  for (int k = 0; k < 7; ++k) {
    const GLuint location = GLuint(5 + k);
    if (k < sets && extra) {
      glEnableVertexAttribArray(location);
      // With 2 sets the stride is 16 bytes; pair 1 starts 8 bytes in and goes to location 6.
      glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, GLsizei(sets * 8),
                            reinterpret_cast<const void*>(extraOffset + size_t(k) * 8));
    } else {
      glDisableVertexAttribArray(location);
      // A location without an array reads this constant, so a missing pair gives 0, 0.
      glVertexAttrib2f(location, 0.0f, 0.0f);
    }
  }
}

// Copies bytes into a streaming buffer; returns the offset where they lie.
size_t stream(GLuint buffer, GLenum target, size_t& at, const void* data, size_t bytes) {
  glBindBuffer(target, buffer);
  // The next upload starts on a 32-byte boundary; only the caller's own bytes are copied.
  const size_t span = (bytes + 31) & ~size_t(31);
  // When the rest is too small, glBufferData gives the buffer new storage and writing starts again
  // at 0; draws already issued keep the old storage. After an upload larger than kStreamBytes, the
  // position lies past the limit, so the next call returns to the usual size.
  if (at + span > kStreamBytes || span > kStreamBytes) {
    glBufferData(target, GLsizeiptr(span > kStreamBytes ? span : kStreamBytes), nullptr, GL_STREAM_DRAW);
    at = 0;
  }
  const size_t offset = at;
  glBufferSubData(target, GLintptr(offset), GLsizeiptr(bytes), data);
  // Advances by the rounded size: 100 bytes take up 128, though only 100 are copied and counted.
  at += span;
  g.counts.uploadedBytes += long(bytes);
  // A new layout is needed whenever the stream moves.
  g.layoutBuffer = ~0u;
  return offset;
}

// The order matters: program_for() makes the program current before upload_uniforms() writes to
// it. False means nothing may be drawn.
bool prepare(const State& s, VertexKind kind) {
  Program* p = program_for(s, kind);
  if (!p) return false;
  apply_fixed(s, kind);
  bind_stages(s);
  upload_uniforms(*p, s);
  return true;
}

// A draw joins only if primitive, vertex kind, buffers, set count and every byte of the state
// agree. The vertex offset is left out, because draw() turns it into a first vertex.
bool joinable(const State& s, Primitive primitive, const Geometry& geo) {
  return g_pending.active && g_pending.primitive == primitive && g_pending.kind == geo.kind &&
         g_pending.buffer == geo.vertexBuffer && g_pending.extraBuffer == geo.extraBuffer &&
         g_pending.extraSets == geo.extraSets &&
         std::memcmp(&g_pending.state, &s, sizeof s) == 0;
}

}  // namespace

void finish_pending() {
  if (!g_pending.active) return;
  // Cleared before anything else, so a draw whose program cannot be built is dropped and not tried
  // again.
  g_pending.active = false;
  if (!prepare(g_pending.state, g_pending.kind)) return;
  // Offset 0, because the firsts already count from the start of both buffers.
  layout(g_pending.kind, g_pending.buffer, 0, g_pending.extraBuffer, 0, g_pending.extraSets);
  glBindVertexArray(g.vao);
  if (g_pending.firsts.size() == 1)
    glDrawArrays(gl_primitive(g_pending.primitive), g_pending.firsts[0], g_pending.counts[0]);
  else
    glMultiDrawArrays(gl_primitive(g_pending.primitive), g_pending.firsts.data(), g_pending.counts.data(),
                      GLsizei(g_pending.firsts.size()));
  // Counts one call however many faces it held: three joined faces give one call and two joins.
  ++g.counts.calls;
  g_pending.firsts.clear();
  g_pending.counts.clear();
}

// Deletes on the context's thread what other threads released. Callers run finish_pending() first,
// as a queued draw may still use one of these names.
void run_deferred_deletes() {
  std::vector<Released> released;
  {
    std::lock_guard<std::mutex> guard(g_releasedLock);
    // Taking the whole list by swap keeps the lock short; the GL calls run without it.
    released.swap(g_released);
  }
  const uint32_t now = generation();
  for (const Released& r : released) {
    if (r.generation != now) continue;  // went with its context
    if (r.texture) {
      // GL unbinds a deleted texture by itself. The copy must follow, or a new texture given the
      // same name would pass for already bound.
      for (GLuint& bound : g.boundTexture)
        if (bound == r.name) bound = 0;
      glDeleteTextures(1, &r.name);
      g_textures.erase(r.name);
    } else {
      glDeleteBuffers(1, &r.name);
    }
  }
}

// Needs the new context to be current. The old records are overwritten without GL deletes, so
// stop_drawing() has to run before its context closes.
void start_drawing() {
  g = Drawing();
  g_pending = Pending();
  glGenVertexArrays(1, &g.vao);
  // The index buffer binding is stored in the vertex array, so this must be bound before the index
  // stream.
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.stream);
  glBindBuffer(GL_ARRAY_BUFFER, g.stream);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kStreamBytes), nullptr, GL_STREAM_DRAW);
  glGenBuffers(1, &g.indexStream);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexStream);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kStreamBytes), nullptr, GL_STREAM_DRAW);
  glGenSamplers(4, g.samplers);
  for (int i = 0; i < 4; ++i) {
    const GLint wrap = i >= 2 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    const GLint filter = (i & 1) ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(g.samplers[i], GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(g.samplers[i], GL_TEXTURE_WRAP_T, wrap);
    glSamplerParameteri(g.samplers[i], GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(g.samplers[i], GL_TEXTURE_MAG_FILTER, filter);
  }
  // Rows come packed. With GL's default of 4, a row of three alpha8 texels would be read as four
  // bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Set once and not cached: apply_fixed() only turns blending on and off.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_PROGRAM_POINT_SIZE);
  g.started = true;
}

void stop_drawing() {
  if (!g.started) return;
  g_pending = Pending();
  for (auto& kind : g.programs)
    for (Program& p : kind)
      if (p.id) glDeleteProgram(p.id);
  glDeleteSamplers(4, g.samplers);
  glDeleteBuffers(1, &g.stream);
  glDeleteBuffers(1, &g.indexStream);
  glDeleteVertexArrays(1, &g.vao);
  {
    std::lock_guard<std::mutex> guard(g_releasedLock);
    // These names go with the context, so there is nothing left to delete.
    g_released.clear();
  }
  g_textures.clear();
  g = Drawing();
}

}  // namespace detail

using namespace detail;

namespace {

struct Layout {
  GLenum internal, format, type;
  int bytes;
  bool opaque;  // the alpha the texels carry is not used
};

// In the 16-bit formats with alpha, BGRA with a reversed type puts alpha in the top bits and blue
// in the lowest: 0x7C00 in rgb555 is full red.
Layout layout_of(TexelFormat f) {
  switch (f) {
    case TexelFormat::rgb565: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false};
    case TexelFormat::rgb555: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true};
    case TexelFormat::argb4444: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false};
    default: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false};
  }
}

// The pointer stays valid while other textures are added, until this entry is erased.
TextureInfo* info_of(TextureId id) {
  auto it = g_textures.find(id);
  return it == g_textures.end() ? nullptr : &it->second;
}

}  // namespace

TextureId create_texture(int width, int height, TexelFormat format, const void* pixels) {
  if (!is_open() || width <= 0 || height <= 0) return 0;
  // The queued draw goes first, because the deferred deletes after it may remove textures it uses.
  finish_pending();
  run_deferred_deletes();
  const Layout l = layout_of(format);
  GLuint id = 0;
  glGenTextures(1, &id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, id);
  g.boundTexture[0] = id;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // Only level 0 exists; naming it as the last one makes the texture complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  if (l.opaque) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  if (format == TexelFormat::alpha8) {
    // Coverage is stored in red; sampling gives white with that value as alpha.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(l.internal), width, height, 0, l.format, l.type, pixels);
  g.counts.uploadedBytes += pixels ? long(width) * height * l.bytes : 0;
  check_errors();
  g_textures[id] = TextureInfo{width, height, format};
  return id;
}

void upload_texture(TextureId texture, int x, int y, int w, int h, const void* pixels) {
  TextureInfo* t = info_of(texture);
  if (!is_open() || !t || !pixels || w <= 0 || h <= 0) return;
  // A queued draw must still see the old texels. Deferred deletes are not run here, as they could
  // erase the entry t points to.
  finish_pending();
  const Layout l = layout_of(t->format);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  g.boundTexture[0] = texture;
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, l.format, l.type, pixels);
  g.counts.uploadedBytes += long(w) * h * l.bytes;
}

bool read_texture(TextureId texture, void* out) {
  TextureInfo* t = info_of(texture);
  if (!is_open() || !t) return false;
  finish_pending();
  const Layout l = layout_of(t->format);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  g.boundTexture[0] = texture;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The out memory must hold width x height x bytes. The swizzle does not affect this read, so
  // alpha8 comes back as its stored bytes.
  glGetTexImage(GL_TEXTURE_2D, 0, l.format, l.type, out);
  return true;
}

void delete_texture(TextureId texture) {
  if (!texture) return;
  if (on_context_thread()) {
    finish_pending();
    for (GLuint& bound : g.boundTexture)
      if (bound == texture) bound = 0;
    glDeleteTextures(1, &texture);
    g_textures.erase(texture);
    return;
  }
  std::lock_guard<std::mutex> guard(g_releasedLock);
  g_released.push_back({generation(), texture, true});
}

BufferId create_buffer(const void* data, size_t bytes) {
  if (!is_open() || bytes == 0) return 0;
  finish_pending();
  GLuint id = 0;
  glGenBuffers(1, &id);
  glBindBuffer(GL_ARRAY_BUFFER, id);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
  g.counts.uploadedBytes += data ? long(bytes) : 0;
  // The driver may reuse the name of a deleted buffer, so the remembered layout could seem to fit
  // the new one.
  g.layoutBuffer = ~0u;
  return id;
}

void update_buffer(BufferId buffer, size_t offset, const void* data, size_t bytes) {
  if (!is_open() || !buffer || !data || !bytes) return;
  // Only a queued draw that reads this buffer has to go out first; others can keep joining.
  if (g_pending.active && (g_pending.buffer == buffer || g_pending.extraBuffer == buffer)) finish_pending();
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), data);
  g.counts.uploadedBytes += long(bytes);
  g.layoutBuffer = ~0u;
}

void delete_buffer(BufferId buffer) {
  if (!buffer) return;
  if (on_context_thread()) {
    finish_pending();
    glDeleteBuffers(1, &buffer);
    g.layoutBuffer = ~0u;
    return;
  }
  std::lock_guard<std::mutex> guard(g_releasedLock);
  g_released.push_back({generation(), buffer, false});
}

void draw(const State& state, Primitive primitive, const Geometry& geo) {
  if (!is_open() || geo.vertexCount <= 0) return;
  if (geo.indices == nullptr && geo.indexBuffer == 0 && geo.vertexBuffer != 0 && geo.vertices == nullptr &&
      primitive != Primitive::points && primitive != Primitive::lines) {
    // Vertices that stay in a buffer: joined with the draw before while nothing changes.
    const size_t first = geo.vertexOffset / 32;
    // One first index must serve both buffers. For vertex offset 128 the first is 4, so with 2
    // extra sets the extra offset must be 4 x 2 x 8 = 64; otherwise the draw is made at once
    // below.
    const bool parallelExtra = geo.extraSets == 0 || geo.extraOffset == first * size_t(geo.extraSets) * 8;
    if (geo.vertexOffset % 32 == 0 && parallelExtra) {
      if (joinable(state, primitive, geo)) {
        g_pending.firsts.push_back(GLint(first));
        g_pending.counts.push_back(geo.vertexCount);
        ++g.counts.joined;
        return;
      }
      finish_pending();
      run_deferred_deletes();
      g_pending.active = true;
      std::memcpy(static_cast<void*>(&g_pending.state), &state, sizeof state);
      g_pending.primitive = primitive;
      g_pending.kind = geo.kind;
      g_pending.buffer = geo.vertexBuffer;
      g_pending.extraBuffer = geo.extraSets ? geo.extraBuffer : 0;
      g_pending.extraSets = geo.extraSets;
      g_pending.firsts.assign(1, GLint(first));
      g_pending.counts.assign(1, geo.vertexCount);
      return;
    }
  }
  // Everything else is drawn at once, after the queued draw, so the order of the calls is kept.
  finish_pending();
  run_deferred_deletes();
  if (!prepare(state, geo.kind)) return;
  glBindVertexArray(g.vao);
  GLuint vbuf = geo.vertexBuffer;
  size_t voff = geo.vertexOffset;
  if (geo.vertices) {
    vbuf = g.stream;
    voff = stream(g.stream, GL_ARRAY_BUFFER, g.streamAt, geo.vertices, size_t(geo.vertexCount) * 32);
  }
  GLuint ebuf = geo.extraBuffer;
  size_t eoff = geo.extraOffset;
  if (geo.extraSets > 0 && geo.extra) {
    ebuf = g.stream;
    eoff = stream(g.stream, GL_ARRAY_BUFFER, g.streamAt, geo.extra,
                  size_t(geo.vertexCount) * size_t(geo.extraSets) * 8);
  }
  layout(geo.kind, vbuf, voff, ebuf, eoff, ebuf ? geo.extraSets : 0);
  const GLenum mode = gl_primitive(primitive);
  if (geo.indices || geo.indexBuffer) {
    size_t ioff = geo.indexOffset;
    if (geo.indices) {
      ioff = stream(g.indexStream, GL_ELEMENT_ARRAY_BUFFER, g.indexStreamAt, geo.indices,
                    size_t(geo.indexCount) * 2);
    } else {
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, geo.indexBuffer);
    }
    // Indices count from the vertex at voff, and the range 0 to vertexCount - 1 is a promise to
    // the driver that the caller's indices must keep.
    glDrawRangeElements(mode, 0, GLuint(geo.vertexCount - 1), geo.indexCount, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(ioff));
  } else {
    glDrawArrays(mode, 0, geo.vertexCount);
  }
  ++g.counts.calls;
}

void clear(const int rect[4], bool colour, uint32_t rgb, bool depth) {
  if (!is_open() || (!colour && !depth)) return;
  finish_pending();
  int sc[4];
  to_gl_rect(rect, sc);
  set_switch(g.glScissor, 1, GL_SCISSOR_TEST);
  // glClear obeys the scissor, so the rectangle is set directly and copied here for the next
  // draw's comparison.
  std::memcpy(g.glScissorRect, sc, sizeof sc);
  glScissor(sc[0], sc[1], sc[2], sc[3]);
  GLbitfield bits = 0;
  if (colour) {
    glClearColor(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                 1.0f);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    // glClear also obeys the depth mask; with writing off, the depth would stay as it was.
    if (g.glDepthWrite != 1) {
      g.glDepthWrite = 1;
      glDepthMask(GL_TRUE);
    }
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  glClear(bits);
}

void flush() {
  if (!is_open()) return;
  finish_pending();
  glFlush();
}

// A draw still queued is not yet in calls and appears in a later count, unless flush() is called
// first.
DrawCounts take_draw_counts() {
  DrawCounts c = g.counts;
  g.counts = DrawCounts();
  return c;
}

}  // namespace platform::gl
