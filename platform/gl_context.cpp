// The OpenGL context: EGL without a display or SDL's context on the window, the offscreen frame,
// the driver's limits, presentation and read-back.
#include "platform/gl_context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/gl_internal.h"
#include "platform/movie.h"
#include "platform/window.h"

namespace platform::gl {
namespace detail {
namespace {

// Sets up an OpenGL 3.3 context, either on the window or surfaceless through EGL, and draws into
// an offscreen framebuffer in both cases. open() picks the kind of context, makes the frame and
// starts the drawing; present() finishes pending drawing, lays movies over the frame and copies it
// to the window; the read-back calls fetch the same frame, turned top row first. The state is held
// in the globals here, with g_open guarding the calls that need a context. GL errors collect in
// one slot until take_error() empties it.
Frame g_frame;
bool g_open = false;
// Remembers which kind of context open() made, so that close() undoes the matching one and
// present() knows whether there is a window to fill.
bool g_onWindow = false;
// Goes up each time a context comes up, so a number kept from earlier shows that the context has
// been replaced since. 0 means that none has come up yet.
std::atomic<uint32_t> g_generation{0};
std::thread::id g_thread;
std::string g_renderer;
uint32_t g_error = 0;

// Outlives the context: close_headless() leaves it set and only reset_driver() or a failed
// open_headless() clears it.
EGLDisplay g_display = EGL_NO_DISPLAY;
EGLContext g_context = EGL_NO_CONTEXT;

// Each failure puts g_display and g_context back to their empty values, which close_headless() and
// reset_driver() test. With the display kept from an earlier run, eglInitialize on it again is
// harmless and only reports the version.
bool open_headless(std::string& error) {
  // Asked with EGL_NO_DISPLAY because these are client extensions, known before any display
  // exists. Either one is enough to go on.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base") &&
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    error = "EGL has no platform displays";
    return false;
  }
  g_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (g_display == EGL_NO_DISPLAY || !eglInitialize(g_display, &major, &minor)) {
    error = "EGL: no surfaceless display";
    g_display = EGL_NO_DISPLAY;
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "EGL: no OpenGL";
    eglTerminate(g_display);
    g_display = EGL_NO_DISPLAY;
    return false;
  }
  // The surface type must be given as 0: left out, EGL defaults to EGL_WINDOW_BIT and would pass
  // over configs that cannot draw to a window, though none is needed here.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  eglChooseConfig(g_display, configAttributes, &config, 1, &configs);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  // When no config matched, configs is still 0 and the context is asked for without one.
  g_context = eglCreateContext(g_display, configs ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
  // Made current with no surface at all, so there is no default framebuffer to draw to: everything
  // headless goes to the framebuffer object from make_frame().
  if (g_context == EGL_NO_CONTEXT || !eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_context)) {
    error = "EGL: no OpenGL 3.3 core context";
    if (g_context != EGL_NO_CONTEXT) eglDestroyContext(g_display, g_context);
    g_context = EGL_NO_CONTEXT;
    eglTerminate(g_display);
    g_display = EGL_NO_DISPLAY;
    return false;
  }
  return true;
}

void close_headless() {
  if (g_display == EGL_NO_DISPLAY) return;
  // Released before it is destroyed, since EGL only marks a context that is still current and
  // frees it later.
  eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (g_context != EGL_NO_CONTEXT) eglDestroyContext(g_display, g_context);
  g_context = EGL_NO_CONTEXT;
  // The display is kept: terminating and initialising it again costs more than it frees.
}

// Serves both the first frame and a change of size: object names that exist are kept and only
// their storage is made anew, so the old picture is lost. Needs a current context. False when the
// driver finds the framebuffer incomplete.
bool make_frame(int width, int height) {
  Frame& f = g_frame;
  f.width = width;
  f.height = height;
  if (!f.framebuffer) glGenFramebuffers(1, &f.framebuffer);
  if (!f.colour) glGenRenderbuffers(1, &f.colour);
  if (!f.depth) glGenRenderbuffers(1, &f.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, f.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, f.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  glViewport(0, 0, width, height);
  // A clear obeys the scissor and the colour and depth masks, so all of them are opened first;
  // otherwise parts of the new storage would keep undefined contents.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

void drop_frame() {
  Frame& f = g_frame;
  if (f.framebuffer) glDeleteFramebuffers(1, &f.framebuffer);
  if (f.colour) glDeleteRenderbuffers(1, &f.colour);
  if (f.depth) glDeleteRenderbuffers(1, &f.depth);
  if (f.movieFramebuffer) glDeleteFramebuffers(1, &f.movieFramebuffer);
  if (f.movieTexture) glDeleteTextures(1, &f.movieTexture);
  // Forgets the deleted names as well, since make_frame() and draw_movies() create an object only
  // where its name is 0. A stale name would be used in the next context, where it means nothing.
  f = Frame();
}

// The pictures of the movies that play go over the device's frame as they go over a software
// one: at their own size and placement, after everything the frame drew. The drawing's texture
// binding, unpacking and scissor are left as they were.
void draw_movies() {
  platform::media_tick();
  const std::vector<platform::detail::ShownMovie> movies = platform::detail::shown_movies();
  if (movies.empty()) return;
  Frame& f = g_frame;
  if (!f.movieTexture) glGenTextures(1, &f.movieTexture);
  if (!f.movieFramebuffer) glGenFramebuffers(1, &f.movieFramebuffer);
  GLint bound = 0, alignment = 4, rowLength = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  // The pictures are tightly packed 32-bit words, so a row length left by other uploads would
  // shear them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, f.movieTexture);
  for (const platform::detail::ShownMovie& m : movies) {
    if (!m.pixels || m.width <= 0 || m.height <= 0) continue;
    // 0x00RRGGBB words are B, G, R, 0 in memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m.width, m.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, m.pixels);
    // The blit's target runs downwards to turn the picture over. In a frame 480 high, a picture
    // 240 high at y 100 goes from row 380 down to row 140, counted from the bottom.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f.movieFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.movieTexture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f.framebuffer);
    // The picture's top row is the texture's first; the frame counts rows from its bottom.
    glBlitFramebuffer(0, 0, m.width, m.height, m.x, f.height - m.y, m.x + m.width, f.height - m.y - m.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer);
}

// The frame rows as 0x00RRGGBB, top row first.
void read_frame(FrameCopy& into) {
  if (!g_open) return;
  into.width = g_frame.width;
  into.height = g_frame.height;
  into.rgb.assign(size_t(into.width) * size_t(into.height), 0);
  read_rgb(into.rgb.data());
}

}  // namespace

Frame& frame() { return g_frame; }

// Keeps the first error until take_error() clears it, as later ones are often only its
// consequences.
void note_error(GLenum code) {
  if (code != GL_NO_ERROR && g_error == 0) g_error = code;
}

void check_errors() {
  // glGetError hands out one recorded flag per call, so it is asked until nothing is left.
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) note_error(e);
}

}  // namespace detail

using namespace detail;

// Takes comma-separated key=value items and can only tighten what is in limits. With
// "maxtex=1024,formats=565+4444", a maximum of 4096 becomes 1024 and the 555 format is dropped;
// "maxtex=8192" would change nothing. Items without "=" and unknown keys are passed over, and a
// null text leaves everything as it is.
void lower_limits(Limits& limits, const char* text) {
  if (!text) return;
  std::string all(text);
  size_t at = 0;
  while (at <= all.size()) {
    size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(at, end - at);
    // At the last item this moves one past the text's size, which ends the loop.
    at = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    // A number is the whole value, not below 0: anything else lowers nothing (a negative texture
    // memory would read as "no limit", an unreadable one as 0).
    char* rest = nullptr;
    errno = 0;
    long long n = value.empty() ? -1 : std::strtoll(value.c_str(), &rest, 10);
    // The empty test must come first: rest is still null for an empty value.
    if (value.empty() || *rest || errno == ERANGE || n < 0) n = -1;
    if (key == "texmem") {
      // A negative figure stands for no known limit, so there any valid number counts as lower.
      if (n >= 0 && (limits.freeTextureMemory < 0 || n < limits.freeTextureMemory)) limits.freeTextureMemory = n;
    } else if (key == "maxtex") {
      // 0 is refused here, while units and texmem accept it: no texture units or no free memory is
      // a usable setting, a texture size of 0 is not.
      if (n > 0 && n < limits.maxTextureSize) limits.maxTextureSize = int(n);
    } else if (key == "units") {
      if (n >= 0 && n < limits.textureUnits) limits.textureUnits = int(n);
    } else if (key == "formats") {
      uint32_t formats = 0;
      if (value.find("565") != std::string::npos) formats |= format_565;
      if (value.find("555") != std::string::npos) formats |= format_555;
      if (value.find("4444") != std::string::npos) formats |= format_4444;
      // Masked rather than assigned, so a format the driver lacks cannot be added. A value naming
      // none of the three clears them all.
      limits.formats &= formats;
    }
  }
}

// An open context is closed first, so this also serves to start over. On false nothing stays open
// and error holds the reason.
bool open(int width, int height, bool vsync, std::string& error) {
  if (g_open) close();
  error.clear();
  platform::detail::WindowBackend& window = platform::detail::window_backend();
  g_onWindow = !headless() && window_exists() && window.gl_attach(vsync, error);
  if (!g_onWindow) {
    // With a window present, a failed attach is final: the surfaceless context is no substitute,
    // as its frames would never reach that window.
    if (!headless() && window_exists()) return false;
    if (!open_headless(error)) return false;
  }
  // The version can only be asked with a context current. g_open is still false here, so close()
  // would do nothing and the context is undone by hand.
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is not offered";
    if (g_onWindow) window.gl_detach();
    else close_headless();
    return false;
  }
  g_thread = std::this_thread::get_id();
  // Set before make_frame(), because close() below returns at once without it and would leave the
  // context behind.
  g_open = true;
  ++g_generation;
  g_error = 0;
  g_renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!make_frame(width, height)) {
    error = "no offscreen frame";
    close();
    return false;
  }
  start_drawing();
  // Errors raised while setting up are drained and dropped, so take_error() reports only what
  // happens after opening.
  check_errors();
  g_error = 0;
  return true;
}

// The order matters: pending drawing, the drawing's own objects and the frame all need the context
// current, so it is let go last. Calling it when nothing is open does nothing.
void close() {
  if (!g_open) return;
  finish_pending();
  stop_drawing();
  drop_frame();
  g_open = false;
  if (g_onWindow) platform::detail::window_backend().gl_detach();
  else close_headless();
  g_onWindow = false;
}

bool is_open() { return g_open; }

// Ends the EGL display that close_headless() keeps. It does nothing while a context is open, or
// when no display was kept.
void reset_driver() {
  if (g_open || g_display == EGL_NO_DISPLAY) return;
  eglTerminate(g_display);
  eglReleaseThread();
  g_display = EGL_NO_DISPLAY;
}

void resize(int width, int height) {
  // An unchanged size returns early, which also spares the picture, since make_frame() clears the
  // frame.
  if (!g_open || (width == g_frame.width && height == g_frame.height)) return;
  // Work still pending was meant for the old size, so it is finished before the storage is
  // replaced.
  finish_pending();
  make_frame(width, height);
}

int frame_width() { return g_frame.width; }
int frame_height() { return g_frame.height; }
uint32_t generation() { return g_generation.load(); }
bool on_context_thread() { return g_open && std::this_thread::get_id() == g_thread; }
const std::string& renderer_name() { return g_renderer; }

Limits limits() {
  Limits l;
  if (!g_open) return l;
  GLint v = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  l.maxTextureSize = v;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &v);
  // At most 8 units are reported, however many the driver has.
  l.textureUnits = v < 8 ? v : 8;
  l.formats = format_565 | format_555 | format_4444;
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    GLint kb = 0;
    glGetIntegerv(0x9049, &kb);  // GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
    // Widened before multiplying: 4 GB is 4194304 KB, and times 1024 that no longer fits an int.
    l.freeTextureMemory = (long long)kb * 1024;
  } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
    // The query writes four numbers, so the array must hold them all; the first is the total free
    // memory.
    GLint kb[4] = {};
    glGetIntegerv(0x87FC, kb);  // TEXTURE_FREE_MEMORY_ATI
    l.freeTextureMemory = (long long)kb[0] * 1024;
  }
  check_errors();
  // Applied last, over the driver's own figures, so the setting can only lower them.
  lower_limits(l, std::getenv("HAULWAY_GL_LIMITS"));
  return l;
}

void present() {
  if (!g_open) return;
  finish_pending();
  run_deferred_deletes();
  // Drawn into the frame itself before it is copied, so movies appear in the window and in
  // read-backs alike.
  if (platform::detail::movies_showing()) draw_movies();
  if (g_onWindow) {
    platform::detail::WindowBackend& window = platform::detail::window_backend();
    int w = 0, h = 0;
    window.gl_drawable_size(w, h);
    // The frame keeps its shape in the window: scaled to fit, bars on the rest (the pointer is
    // taken back through the same place).
    const platform::FrameArea area = platform::frame_area(w, h, g_frame.width, g_frame.height);
    const int dw = area.width, dh = area.height, dx = area.x, dy = area.y;
    // The drawing keeps its own record of the viewport: the window's, set here for the blit,
    // must not stay for the frame's next drawing (a window larger than the frame, as on the
    // whole screen, drew the next pictures enlarged).
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_frame.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    // Clears the whole window, not just the picture's area, to keep the bars black: after a swap
    // the back buffer's contents are undefined.
    glClear(GL_COLOR_BUFFER_BIT);
    glBlitFramebuffer(0, 0, g_frame.width, g_frame.height, dx, dy, dx + dw, dy + dh, GL_COLOR_BUFFER_BIT,
                      dw == g_frame.width && dh == g_frame.height ? GL_NEAREST : GL_LINEAR);
    window.gl_swap();
    glBindFramebuffer(GL_FRAMEBUFFER, g_frame.framebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
  } else {
    glFlush();
  }
  check_errors();
  // read_frame reads the offscreen frame and not the window, so the picture can still be fetched
  // after the swap.
  platform::detail::device_frame_presented(read_frame);
}

// Copies a rectangle, given from the frame's top left, into 16-bit pixels; pitch is the length of
// an output row in bytes. When closed, or for an empty rectangle, out is left untouched.
void read_pixels16(int x, int y, int width, int height, bool layout565, uint16_t* out, int pitch) {
  if (!g_open || width <= 0 || height <= 0) return;
  finish_pending();
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g_frame.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts rows from the bottom: in a frame 480 high, y 10 and height 20 start at row 450. The
  // rows arrive bottom first, and the loop below turns them over.
  glReadPixels(x, g_frame.height - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Packed as the memory surfaces pack a colour: the low bits are cut, not rounded.
  for (int row = 0; row < height; ++row) {
    const uint8_t* p = rgba.data() + size_t(height - 1 - row) * size_t(width) * 4;
    auto* line = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(out) + size_t(row) * size_t(pitch));
    for (int i = 0; i < width; ++i, p += 4) {
      // For red 200, green 100, blue 50, the 565 layout gives 25, 25, 6, packed as 0xCB26; the 555
      // layout gives 25, 12, 6, packed as 0x6586.
      line[i] = layout565 ? uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3)
                          : uint16_t((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3);
    }
  }
  check_errors();
}

// The caller provides room for frame width times height words, with no gap between rows;
// read_frame() sizes its buffer that way.
void read_rgb(uint32_t* out) {
  if (!g_open) return;
  finish_pending();
  const int w = g_frame.width, h = g_frame.height;
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g_frame.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (int row = 0; row < h; ++row) {
    const uint8_t* p = rgba.data() + size_t(h - 1 - row) * size_t(w) * 4;
    uint32_t* line = out + size_t(row) * size_t(w);
    for (int i = 0; i < w; ++i, p += 4) line[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
}

// Returns the first error since the last call, or 0, and empties the slot. When closed it asks GL
// nothing, but still hands over an error noted earlier.
uint32_t take_error() {
  if (g_open) check_errors();
  const uint32_t e = g_error;
  g_error = 0;
  return e;
}

// Null for a code not listed, so the caller must be ready for it.
const char* error_name(uint32_t code) {
  switch (code) {
    case GL_NO_ERROR: return "no error";
    case GL_INVALID_ENUM: return "a value outside what the call takes";
    case GL_INVALID_VALUE: return "a number out of range";
    case GL_INVALID_OPERATION: return "a call not allowed in this state";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "the frame is incomplete";
    case GL_OUT_OF_MEMORY: return "the driver ran out of memory";
    default: return nullptr;
  }
}

}  // namespace platform::gl
