// The page's draw list, its program side: a recorder on the layer's draw tap that hands each
// glBegin (its mode and the state it is drawn with) and each vertex to the worker as they come,
// through the imports "draws". The worker keeps them in its own memory (web/runtime/draw_list.mjs):
// the recorder keeps nothing and allocates nothing, so a frame recorded runs as it would unrecorded.
// The worker turns recording on for the frame it wants (runtime_draws_record).
#include <GL/gl.h>

#include <cstddef>

#include "portable-gl/draw_tap.h"

namespace {

// A glBegin and the state it is drawn with, 32-bit words only, copied by the worker as it comes.
struct DrawState {
  GLint mode;
  GLint waiting;  // vertices of the draws before it the layer holds, not yet sent (draw_tap.h)
  GLint blend;
  GLint blendSource;
  GLint blendDestination;
  GLint alphaTest;
  GLint alphaFunction;
  GLint depthTest;
  GLint depthFunction;
  GLint texture2D;
  GLint texture;  // the bound texture's name
  GLfloat alphaReference;
  GLfloat pointSize;
  GLfloat color[4];  // the current colour at glBegin
  GLfloat modelView[16];
  GLfloat projection[16];
  GLint viewport[4];
};
// The layout the worker reads at fixed words (web/runtime/draw_list.mjs, STATE_WORDS and readDraw):
// eleven words from mode to texture, the alpha reference, the point size, the colour, the two
// matrices and the viewport.
static_assert(sizeof(DrawState) == 53 * 4 && offsetof(DrawState, mode) == 0 && offsetof(DrawState, waiting) == 4 &&
              offsetof(DrawState, texture) == 10 * 4 && offsetof(DrawState, alphaReference) == 11 * 4 &&
              offsetof(DrawState, pointSize) == 12 * 4 && offsetof(DrawState, color) == 13 * 4 &&
              offsetof(DrawState, modelView) == 17 * 4 && offsetof(DrawState, projection) == 33 * 4 &&
              offsetof(DrawState, viewport) == 49 * 4);

}  // namespace

#define DRAWS_IMPORT(name) __attribute__((import_module("draws"), import_name(name)))
extern "C" {
DRAWS_IMPORT("begin") void drawsBegin(const DrawState* draw);
DRAWS_IMPORT("vertex")
void drawsVertex(GLfloat x, GLfloat y, GLfloat z, GLfloat w, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha,
                 GLfloat s, GLfloat t);
}

namespace {

GLint enabled(GLenum capability) { return glIsEnabled(capability) ? 1 : 0; }

// The state is read into the recorder's own stack frame, which the worker copies before it returns.
void recordBegin(GLenum mode, GLsizei waiting) {
  DrawState draw{};
  draw.mode = static_cast<GLint>(mode);
  draw.waiting = waiting;
  draw.blend = enabled(GL_BLEND);
  glGetIntegerv(GL_BLEND_SRC, &draw.blendSource);
  glGetIntegerv(GL_BLEND_DST, &draw.blendDestination);
  draw.alphaTest = enabled(GL_ALPHA_TEST);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &draw.alphaFunction);
  glGetFloatv(GL_ALPHA_TEST_REF, &draw.alphaReference);
  draw.depthTest = enabled(GL_DEPTH_TEST);
  glGetIntegerv(GL_DEPTH_FUNC, &draw.depthFunction);
  draw.texture2D = enabled(GL_TEXTURE_2D);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &draw.texture);
  glGetFloatv(GL_POINT_SIZE, &draw.pointSize);
  glGetFloatv(GL_CURRENT_COLOR, draw.color);
  glGetFloatv(GL_MODELVIEW_MATRIX, draw.modelView);
  glGetFloatv(GL_PROJECTION_MATRIX, draw.projection);
  glGetIntegerv(GL_VIEWPORT, draw.viewport);
  drawsBegin(&draw);
}

void recordVertex(const GLfloat* position, const GLfloat* color, const GLfloat* texCoord) {
  drawsVertex(position[0], position[1], position[2], position[3], color[0], color[1], color[2], color[3], texCoord[0],
              texCoord[1]);
}

constexpr DrawTap kRecorder{recordBegin, recordVertex};

}  // namespace

// Records the frame drawn next (on: 1) until it is turned off (0).
extern "C" __attribute__((export_name("runtime_draws_record"))) void runtimeDrawsRecord(int on) {
  portableGlDrawTap = on != 0 ? &kRecorder : nullptr;
}
