// The device's shader programs: one per vertex kind and number of texture stages, made on first use.
#include "platform/gl_shaders.h"

#include <string>

namespace platform::gl::detail {
namespace {

// shader_source puts this first because #version must open the text. Locations 0 to 11 are fixed
// here, so the vertex arrays have to use the same numbers. The lamp arrays hold 20 entries, which
// caps uLampCount.
const char* kVertexHead = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec2 aUV0;
layout(location = 4) in vec3 aNormal;
layout(location = 5) in vec2 aUV1;
layout(location = 6) in vec2 aUV2;
layout(location = 7) in vec2 aUV3;
layout(location = 8) in vec2 aUV4;
layout(location = 9) in vec2 aUV5;
layout(location = 10) in vec2 aUV6;
layout(location = 11) in vec2 aUV7;
uniform mat4 uWorld, uView, uProj;
uniform vec2 uFrame;
uniform bool uLighting, uSpecularOn;
uniform vec3 uAmbientLight, uEye;
uniform vec4 uDiffuse, uAmbient, uSpecular, uEmissive, uTint;
uniform float uPower;
uniform int uLampCount;
uniform int uLampType[20];
uniform vec3 uLampPos[20], uLampDir[20], uLampColour[20], uLampAtt[20];
uniform vec4 uLampCone[20];  // range, falloff, cosine of half the inner and of half the outer angle
out vec4 vColour;
out vec3 vSpecular;
out float vDepth;
out vec2 vUV0, vUV1, vUV2, vUV3, vUV4, vUV5, vUV6, vUV7;
)";

// For vertices already in pixels, with aPos.w holding 1/w, which must not be zero. Multiplying by
// w cancels the GPU's later division, so the point lands on its pixel while the outputs are still
// interpolated in perspective. With uFrame.x 640, x 160 gives 160 / 640 * 2 - 1 = -0.5; y is
// flipped so that 0 is the top.
const char* kVertexScreen = R"(
void place() {
  float w = 1.0 / aPos.w;
  vec2 ndc = vec2(aPos.x / uFrame.x * 2.0 - 1.0, 1.0 - aPos.y / uFrame.y * 2.0);
  gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);
  vDepth = w;
  vColour = aColour;
  vSpecular = aSpecular.rgb;
}
)";

// worldPos is a global so that shade() can light the same point, which is why place() has to run
// first. A clip.z of 0 becomes -w, and a clip.z of w stays w.
const char* kVertexPlaced = R"(
vec4 worldPos;
void place() {
  worldPos = uWorld * vec4(aPos.xyz, 1.0);
  vec4 eye = uView * worldPos;
  vec4 clip = uProj * eye;
  // The projection gives depths 0 (near) .. 1 (far); OpenGL's run -1 .. 1.
  gl_Position = vec4(clip.xy, clip.z * 2.0 - clip.w, clip.w);
  vDepth = eye.z;
}
)";

const char* kVertexLit = R"(
void shade() {
  vColour = aColour * uTint;
  vSpecular = aSpecular.rgb;
}
)";

// Sums the lamps per vertex. Type 1 has only a direction; the others are skipped past their range
// and weaken with distance: uLampAtt (0, 0.1, 0) at 20 units gives 1 / 2. Type 3 adds a cone
// compared by cosines, so a larger rho is nearer the axis: inner 0.9, outer 0.7, rho 0.8 and
// falloff 1 give half strength.
const char* kVertexNormal = R"(
void shade() {
  if (!uLighting) {
    vColour = vec4(1.0);
    vSpecular = vec3(0.0);
    return;
  }
  vec3 n = normalize(mat3(uWorld) * aNormal);
  vec3 p = worldPos.xyz;
  vec3 diffuse = vec3(0.0), specular = vec3(0.0);
  for (int i = 0; i < uLampCount; ++i) {
    vec3 l;
    float reach = 1.0;
    if (uLampType[i] == 1) {
      l = -normalize(uLampDir[i]);
    } else {
      vec3 d = uLampPos[i] - p;
      float dist = length(d);
      if (dist > uLampCone[i].x) continue;
      l = d / max(dist, 1e-6);
      reach = 1.0 / max(uLampAtt[i].x + uLampAtt[i].y * dist + uLampAtt[i].z * dist * dist, 1e-6);
      if (uLampType[i] == 3) {
        float rho = dot(-l, normalize(uLampDir[i]));
        float inner = uLampCone[i].z, outer = uLampCone[i].w;
        if (rho <= outer) reach = 0.0;
        else if (rho < inner) reach *= pow((rho - outer) / max(inner - outer, 1e-6), uLampCone[i].y);
      }
    }
    float nl = max(dot(n, l), 0.0);
    diffuse += reach * nl * uLampColour[i];
    if (uSpecularOn && nl > 0.0) {
      vec3 h = normalize(normalize(uEye - p) + l);
      specular += reach * pow(max(dot(n, h), 0.0), uPower) * uLampColour[i];
    }
  }
  vColour = vec4(clamp(uEmissive.rgb + uAmbientLight * uAmbient.rgb + diffuse * uDiffuse.rgb, 0.0, 1.0),
                 uDiffuse.a);
  vSpecular = clamp(specular * uSpecular.rgb, 0.0, 1.0);
}
)";

const char* kVertexMain = R"(
void main() {
  place();
  shade();
  vUV0 = aUV0; vUV1 = aUV1; vUV2 = aUV2; vUV3 = aUV3;
  vUV4 = aUV4; vUV5 = aUV5; vUV6 = aUV6; vUV7 = aUV7;
}
)";

// Leaves main() open: shader_source appends the stage lines, and kFragmentTail closes it. An
// operation other than 1 or 2 keeps the current value. Blending 0.2 with a texel of 0.8 and alpha
// 0.25 gives 0.35.
const char* kFragmentHead = R"(#version 330 core
in vec4 vColour;
in vec3 vSpecular;
in float vDepth;
in vec2 vUV0, vUV1, vUV2, vUV3, vUV4, vUV5, vUV6, vUV7;
uniform sampler2D uTex[8];
uniform int uColourOp[8], uAlphaOp[8], uCoord[8];
uniform bool uKeyed[8], uHasTexture[8];
uniform bool uFog, uSpecularOn, uAlphaTest;
uniform vec3 uFogColour;
uniform float uFogStart, uFogEnd;
out vec4 fragColour;
vec2 uv(int k) {
  if (k == 0) return vUV0;
  if (k == 1) return vUV1;
  if (k == 2) return vUV2;
  if (k == 3) return vUV3;
  if (k == 4) return vUV4;
  if (k == 5) return vUV5;
  if (k == 6) return vUV6;
  return vUV7;
}
// Operations: 1 modulate, 2 blend by the texel's alpha, 3 keep the current value.
vec4 stage(vec4 current, vec4 t, int colourOp, int alphaOp) {
  vec4 r = current;
  if (colourOp == 1) r.rgb = t.rgb * current.rgb;
  else if (colourOp == 2) r.rgb = mix(current.rgb, t.rgb, t.a);
  if (alphaOp == 1) r.a = t.a * current.a;
  else if (alphaOp == 2) r.a = mix(current.a, t.a, t.a);
  return r;
}
void main() {
  vec4 c = vColour;
  vec4 t;
)";

// The order matters: the alpha test sees the stages' result, highlights are added after texturing
// so that textures don't darken them, and fog comes last so that it covers both. With fog from 100
// to 300, a depth of 250 gives f = 0.25, a quarter of the pixel's own colour.
const char* kFragmentTail = R"(
  if (uAlphaTest && c.a < 0.5) discard;
  if (uSpecularOn) c.rgb = min(c.rgb + vSpecular, vec3(1.0));
  if (uFog) {
    float f = clamp((uFogEnd - vDepth) / max(uFogEnd - uFogStart, 1e-6), 0.0, 1.0);
    c.rgb = mix(uFogColour, c.rgb, f);
  }
  fragColour = c;
}
)";

GLuint compile(GLenum type, const std::string& source, std::string& log) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
    log = buffer;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLint at(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// A uniform the linker dropped as unused gets -1, which glUniform calls silently ignore, so one
// list serves the different vertex kinds and stage counts.
void locate(Program& p) {
  const GLuint g = p.id;
  p.world = at(g, "uWorld");
  p.view = at(g, "uView");
  p.projection = at(g, "uProj");
  p.frame = at(g, "uFrame");
  p.lighting = at(g, "uLighting");
  p.specularOn = at(g, "uSpecularOn");
  p.ambientLight = at(g, "uAmbientLight");
  p.eye = at(g, "uEye");
  p.diffuse = at(g, "uDiffuse");
  p.ambient = at(g, "uAmbient");
  p.specular = at(g, "uSpecular");
  p.emissive = at(g, "uEmissive");
  p.tint = at(g, "uTint");
  p.power = at(g, "uPower");
  p.lampCount = at(g, "uLampCount");
  p.lampType = at(g, "uLampType");
  p.lampPos = at(g, "uLampPos");
  p.lampDir = at(g, "uLampDir");
  p.lampColour = at(g, "uLampColour");
  p.lampAtt = at(g, "uLampAtt");
  p.lampCone = at(g, "uLampCone");
  p.colourOp = at(g, "uColourOp");
  p.alphaOp = at(g, "uAlphaOp");
  p.coord = at(g, "uCoord");
  p.keyed = at(g, "uKeyed");
  p.hasTexture = at(g, "uHasTexture");
  p.fog = at(g, "uFog");
  p.alphaTest = at(g, "uAlphaTest");
  p.fogColour = at(g, "uFogColour");
  p.fogStart = at(g, "uFogStart");
  p.fogEnd = at(g, "uFogEnd");
  // glUniform1iv writes to the current program, so this one has to be bound first; it stays bound
  // afterwards. Sampler k then reads texture unit k.
  glUseProgram(g);
  GLint units[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  glUniform1iv(at(g, "uTex"), 8, units);
}

}  // namespace

std::string shader_source(VertexKind kind, int stages, bool fragment) {
  if (!fragment) {
    std::string s = kVertexHead;
    s += kind == VertexKind::screen ? kVertexScreen : kVertexPlaced;
    if (kind == VertexKind::normal)
      s += kVertexNormal;
    else if (kind == VertexKind::lit)
      s += kVertexLit;
    else
      s += "void shade() {}\n";
    s += kVertexMain;
    return s;
  }
  std::string s = kFragmentHead;
  // GLSL 3.30 indexes sampler arrays only by constant expressions, so the stages are written out
  // with literal numbers instead of a shader loop. A stage without a texture reads opaque white,
  // which modulate leaves unchanged and the black colour key can't match. stages must not exceed
  // 8, the size of the arrays.
  for (int i = 0; i < stages; ++i) {
    const std::string n = std::to_string(i);
    s += "  t = uHasTexture[" + n + "] ? texture(uTex[" + n + "], uv(uCoord[" + n + "])) : vec4(1.0);\n";
    s += "  if (uKeyed[" + n + "] && t.rgb == vec3(0.0)) discard;\n";
    s += "  c = stage(c, t, uColourOp[" + n + "], uAlphaOp[" + n + "]);\n";
  }
  s += kFragmentTail;
  return s;
}

bool build_program(Program& p, VertexKind kind, int stages, std::string& log) {
  GLuint vs = compile(GL_VERTEX_SHADER, shader_source(kind, stages, false), log);
  if (!vs) return false;
  GLuint fs = compile(GL_FRAGMENT_SHADER, shader_source(kind, stages, true), log);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  p.id = glCreateProgram();
  glAttachShader(p.id, vs);
  glAttachShader(p.id, fs);
  glLinkProgram(p.id);
  // Attached shaders are only marked for deletion here and go away with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetProgramInfoLog(p.id, sizeof buffer - 1, nullptr, buffer);
    log = buffer;
    glDeleteProgram(p.id);
    p.id = 0;
    return false;
  }
  locate(p);
  // The new program's uniforms hold defaults, so settings remembered in p.uploaded must not pass
  // for sent.
  p.hasUploaded = false;
  return true;
}

}  // namespace platform::gl::detail
