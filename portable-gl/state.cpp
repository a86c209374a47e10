// GL 1.1's fixed-function state: what each call takes, what the layer keeps of it, and what it
// sets on the real GL. A change that alters the next draw draws what was batched first.
#include "portable-gl/layer.h"

namespace portableGl {
namespace {

bool isComparison(GLenum func) { return func >= GL_NEVER && func <= GL_ALWAYS; }

// The values each call takes, as GL 1.1 lists them. Blend factors: a source may not be a source
// colour, a destination may not be a destination colour nor the saturate.
constexpr GLenum kSourceFactors[] = {GL_ZERO,
                                     GL_ONE,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_SRC_ALPHA_SATURATE};
constexpr GLenum kDestinationFactors[] = {GL_ZERO,      GL_ONE,
                                          GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                          GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
// Hints: targets and modes; colour material and culling: faces; colour material: modes.
constexpr GLenum kHintTargets[] = {GL_FOG_HINT, GL_LINE_SMOOTH_HINT, GL_PERSPECTIVE_CORRECTION_HINT,
                                   GL_POINT_SMOOTH_HINT, GL_POLYGON_SMOOTH_HINT};
constexpr GLenum kHintModes[] = {GL_FASTEST, GL_NICEST, GL_DONT_CARE};
constexpr GLenum kFaces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
constexpr GLenum kMaterialModes[] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT_AND_DIFFUSE};

// Written so that it compiles to a maximum and a minimum, with no branch (not a number gives 0).
inline GLfloat clamped(GLfloat value) {
  const GLfloat atLeastZero = value > 0 ? value : 0;
  return atLeastZero < 1 ? atLeastZero : 1;
}

// Where a capability glEnable and glDisable take is kept, or null for one we do not draw.
bool* capability(GLenum cap) {
  switch (cap) {
    case GL_BLEND:
      return &layer.blend;
    case GL_DEPTH_TEST:
      return &layer.depthTest;
    case GL_ALPHA_TEST:
      return &layer.alphaTest;
    case GL_TEXTURE_2D:
      return &layer.texture2D;
    case GL_CULL_FACE:
      return &layer.cullFace;
    case GL_SCISSOR_TEST:
      return &layer.scissorTest;
    default:
      return nullptr;
  }
}

// glViewport and glScissor: the box is kept in `box`, `given` from then on, and set on the real GL
// by `send`.
void setWindowBox(GLint (&box)[4], bool& given, decltype(&Backend::viewport) send, GLint x, GLint y, GLsizei width,
                  GLsizei height) {
  if (refusedInsideBegin()) {
    return;
  }
  if (width < 0 || height < 0) {
    setError(GL_INVALID_VALUE);
    return;
  }
  drawBatch();
  given = true;
  box[0] = x, box[1] = y, box[2] = width, box[3] = height;
  (backend().*send)(x, y, width, height);
}

void setCapability(GLenum cap, bool on) {
  if (refusedInsideBegin()) {
    return;
  }
  bool* state = capability(cap);
  if (state == nullptr) {
    setError(GL_INVALID_ENUM);  // lighting, fog, stippling and the rest are not drawn here
    return;
  }
  if (*state == on) {
    return;
  }
  drawBatch();
  *state = on;
  switch (cap) {
    case GL_BLEND:
      (on && !kFaultBlendOff ? backend().enable : backend().disable)(GL_BLEND);
      break;
    case GL_DEPTH_TEST:
    case GL_CULL_FACE:
    case GL_SCISSOR_TEST:
      (on ? backend().enable : backend().disable)(cap);
      break;
    default:
      break;  // the alpha test and texturing choose the program of the next draw
  }
}

}  // namespace
}  // namespace portableGl

using namespace portableGl;

void glEnable(GLenum cap) { setCapability(cap, true); }
void glDisable(GLenum cap) { setCapability(cap, false); }

GLboolean glIsEnabled(GLenum cap) {
  if (refusedInsideBegin()) {
    return GL_FALSE;
  }
  const bool* state = capability(cap);
  if (state == nullptr) {
    setError(GL_INVALID_ENUM);
    return GL_FALSE;
  }
  return *state ? GL_TRUE : GL_FALSE;
}

void glBlendFunc(GLenum source, GLenum destination) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!isOneOf(source, kSourceFactors) || !isOneOf(destination, kDestinationFactors)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  if (source == layer.blendSource && destination == layer.blendDestination) {
    return;
  }
  drawBatch();
  layer.blendSource = source;
  layer.blendDestination = destination;
  backend().blendFunc(source, destination);
}

void glDepthFunc(GLenum func) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!isComparison(func)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  if (func == layer.depthFunc) {
    return;
  }
  drawBatch();
  layer.depthFunc = func;
  backend().depthFunc(func);
}

void glDepthMask(GLboolean flag) {
  if (refusedInsideBegin()) {
    return;
  }
  const bool on = flag != GL_FALSE;
  if (on == layer.depthMask) {
    return;
  }
  drawBatch();
  layer.depthMask = on;
  backend().depthMask(on ? GL_TRUE : GL_FALSE);
}

void glAlphaFunc(GLenum func, GLclampf reference) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!isComparison(func)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  drawBatch();
  layer.alphaFunc = func;
  layer.alphaReference = clamped(reference);
  ++layer.alphaVersion;
}

void glShadeModel(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (mode != GL_FLAT && mode != GL_SMOOTH) {
    setError(GL_INVALID_ENUM);
    return;
  }
  layer.shadeModel = mode;  // applied to each primitive as it is completed
}

void glCullFace(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!isOneOf(mode, kFaces)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  drawBatch();
  layer.cullFaceMode = mode;
  backend().cullFace(mode);
}

void glFrontFace(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (mode != GL_CW && mode != GL_CCW) {
    setError(GL_INVALID_ENUM);
    return;
  }
  drawBatch();
  layer.frontFace = mode;
  backend().frontFace(mode);
}

// Point sizes and line widths are as the real GL draws them, within its own range: a desktop GL
// draws both wide; WebGL promises only 1 pixel for each (browsers draw points up to some
// hundreds of pixels, and lines 1 pixel wide).
void glPointSize(GLfloat size) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!(size > 0)) {
    setError(GL_INVALID_VALUE);
    return;
  }
  drawBatch();
  layer.pointSize = size;  // a uniform of the next draw's program
}

void glLineWidth(GLfloat width) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!(width > 0)) {
    setError(GL_INVALID_VALUE);
    return;
  }
  drawBatch();
  layer.lineWidth = width;
  backend().lineWidth(width);
}

void glHint(GLenum target, GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!isOneOf(target, kHintTargets) || !isOneOf(mode, kHintModes)) {
    setError(GL_INVALID_ENUM);
  }
  // Taken and kept by no one: the shaders always interpolate with perspective and draw no
  // smoothed points, lines or polygons, nor fog.
}

void glColorMaterial(GLenum face, GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!isOneOf(face, kFaces) || !isOneOf(mode, kMaterialModes)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  layer.colorMaterialFace = face;  // lighting is never on, so nothing shows it
  layer.colorMaterialMode = mode;
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  setWindowBox(layer.viewport, layer.viewportSet, &Backend::viewport, x, y, width, height);
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  setWindowBox(layer.scissor, layer.scissorSet, &Backend::scissor, x, y, width, height);
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  if (refusedInsideBegin()) {
    return;
  }
  layer.clearColor[0] = clamped(red), layer.clearColor[1] = clamped(green), layer.clearColor[2] = clamped(blue);
  layer.clearColor[3] = clamped(alpha);
  backend().clearColor(layer.clearColor[0], layer.clearColor[1], layer.clearColor[2], layer.clearColor[3]);
}

void glClearDepth(GLclampd depth) {
  if (refusedInsideBegin()) {
    return;
  }
  layer.clearDepth = clamped(f(depth));
  backend().clearDepthf(layer.clearDepth);
}

void glClear(GLbitfield mask) {
  if (refusedInsideBegin()) {
    return;
  }
  constexpr GLbitfield kBuffers =
      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;  // GL 1.1's buffers
  if ((mask & ~kBuffers) != 0) {
    setError(GL_INVALID_VALUE);
    return;
  }
  drawBatch();
  // The window has no accumulation buffer, and clearing one that is not there changes nothing.
  backend().clear(mask & ~static_cast<GLbitfield>(GL_ACCUM_BUFFER_BIT));
}

void glPixelStorei(GLenum pname, GLint param) {
  if (refusedInsideBegin()) {
    return;
  }
  if (pname != GL_UNPACK_ALIGNMENT && pname != GL_PACK_ALIGNMENT) {
    setError(GL_INVALID_ENUM);  // row lengths, skips and byte swaps are not read here
    return;
  }
  if (param != 1 && param != 2 && param != 4 && param != 8) {
    setError(GL_INVALID_VALUE);
    return;
  }
  if (pname == GL_UNPACK_ALIGNMENT) {
    layer.unpackAlignment = param;  // the layer reads the images itself
  } else {
    layer.packAlignment = param;  // for whoever reads pixels back from the real GL
    backend().pixelStorei(GL_PACK_ALIGNMENT, param);
  }
}
