// Fuzzes HAULWAY_GL_LIMITS, the text that lowers what the OpenGL driver offers: the first byte picks
// what the driver says (texture memory told or not), the rest is the text. Whatever it says, the
// limits only go down.
#include <string>

#include "fuzz/fuzz_common.h"
#include "platform/gl_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  namespace gl = platform::gl;
  gl::Limits driver;
  driver.freeTextureMemory = (data[0] & 1) ? 256ll << 20 : -1;
  driver.maxTextureSize = 4096;
  driver.textureUnits = 8;
  driver.formats = gl::format_565 | gl::format_555 | gl::format_4444;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  gl::Limits l = driver;
  gl::lower_limits(l, text.c_str());
  if (driver.freeTextureMemory >= 0) FUZZ_EXPECT(l.freeTextureMemory >= 0 && l.freeTextureMemory <= driver.freeTextureMemory);
  FUZZ_EXPECT(l.maxTextureSize > 0 && l.maxTextureSize <= driver.maxTextureSize);
  FUZZ_EXPECT(l.textureUnits >= 0 && l.textureUnits <= driver.textureUnits);
  FUZZ_EXPECT((l.formats & ~driver.formats) == 0);
  return 0;
}
