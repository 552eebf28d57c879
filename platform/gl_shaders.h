// The device's shader programs and where their settings live.
#pragma once

#include <epoxy/gl.h>

#include <string>

#include "platform/gl_draw.h"

namespace platform::gl::detail {

struct Program {
  GLuint id = 0;
  GLint world = -1, view = -1, projection = -1, frame = -1;
  GLint lighting = -1, specularOn = -1, ambientLight = -1, eye = -1;
  GLint diffuse = -1, ambient = -1, specular = -1, emissive = -1, tint = -1, power = -1;
  GLint lampCount = -1, lampType = -1, lampPos = -1, lampDir = -1, lampColour = -1, lampAtt = -1, lampCone = -1;
  GLint colourOp = -1, alphaOp = -1, coord = -1, keyed = -1, hasTexture = -1;
  GLint fog = -1, alphaTest = -1, fogColour = -1, fogStart = -1, fogEnd = -1;
  // The settings last given to the program, so that an unchanged state is not sent again.
  bool hasUploaded = false;
  State uploaded;
  int uploadedFrame[2] = {0, 0};
};

// The text of the vertex or fragment shader for a vertex kind and a number of stages.
std::string shader_source(VertexKind kind, int stages, bool fragment);
// Compiles and links; false with the driver's log.
bool build_program(Program& program, VertexKind kind, int stages, std::string& log);

}  // namespace platform::gl::detail
