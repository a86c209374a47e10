// The page's draw list: a frame's glBegin/glEnd pairs as the layer was given them, each with its
// mode, its vertices and the state it was drawn with, and that frame drawn again up to any of them.
// The worker turns recording on for the frame it wants (runtime_draws_record) and reads the records
// from memory (their layout is mirrored in web/runtime/draw_list.mjs).
#include <GL/gl.h>
#include <GL/glut.h>

#include <cstddef>
#include <vector>

#include "portable-gl/draw_tap.h"

namespace {

// One glBegin/glEnd and the state it was drawn with. 32-bit words only, read by the worker.
struct RecordedDraw {
  GLint mode;
  GLint first;  // its first vertex in `vertices`
  GLint count;  // vertices given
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

struct RecordedVertex {
  GLfloat position[4];
  GLfloat color[4];
  GLfloat texCoord[2];
};
// The layout the worker reads at fixed offsets (web/runtime/draw_list.mjs): DRAW_BYTES, the twelve
// words from mode to texture, then the floats and the viewport; VERTEX_BYTES and its three parts.
static_assert(sizeof(RecordedDraw) == 216 && offsetof(RecordedDraw, mode) == 0 &&
              offsetof(RecordedDraw, texture) == 44 && offsetof(RecordedDraw, alphaReference) == 48 &&
              offsetof(RecordedDraw, pointSize) == 52 && offsetof(RecordedDraw, color) == 56 &&
              offsetof(RecordedDraw, modelView) == 72 && offsetof(RecordedDraw, projection) == 136 &&
              offsetof(RecordedDraw, viewport) == 200);
static_assert(sizeof(RecordedVertex) == 40 && offsetof(RecordedVertex, position) == 0 &&
              offsetof(RecordedVertex, color) == 16 && offsetof(RecordedVertex, texCoord) == 32);

std::vector<RecordedDraw> draws;
std::vector<RecordedVertex> vertices;

GLint enabled(GLenum capability) { return glIsEnabled(capability) ? 1 : 0; }

void recordBegin(GLenum mode) {
  RecordedDraw draw{};
  draw.mode = static_cast<GLint>(mode);
  draw.first = static_cast<GLint>(vertices.size());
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
  draws.push_back(draw);
}

void recordVertex(const GLfloat* position, const GLfloat* color, const GLfloat* texCoord) {
  if (draws.empty()) {
    return;
  }
  vertices.push_back({{position[0], position[1], position[2], position[3]},
                      {color[0], color[1], color[2], color[3]},
                      {texCoord[0], texCoord[1]}});
  ++draws.back().count;
}

constexpr DrawTap kRecorder{recordBegin, recordVertex};

void setEnabled(GLenum capability, GLint on) {
  if (on != 0) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

// The state a replay changes, as it was before, to be put back after.
struct HeldState {
  RecordedDraw state;
  GLint matrixMode;
  GLfloat texCoord[4];
};

void applyState(const RecordedDraw& draw) {
  setEnabled(GL_BLEND, draw.blend);
  glBlendFunc(static_cast<GLenum>(draw.blendSource), static_cast<GLenum>(draw.blendDestination));
  setEnabled(GL_ALPHA_TEST, draw.alphaTest);
  glAlphaFunc(static_cast<GLenum>(draw.alphaFunction), draw.alphaReference);
  setEnabled(GL_DEPTH_TEST, draw.depthTest);
  glDepthFunc(static_cast<GLenum>(draw.depthFunction));
  setEnabled(GL_TEXTURE_2D, draw.texture2D);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(draw.texture));
  glPointSize(draw.pointSize);
  glColor4fv(draw.color);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(draw.projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(draw.modelView);
}

}  // namespace

extern "C" {

// Records the next frame's draws (on: 1), forgetting the last frame's, or stops recording (0).
__attribute__((export_name("runtime_draws_record"))) void runtimeDrawsRecord(int on) {
  if (on != 0) {
    draws.clear();
    vertices.clear();
  }
  portableGlDrawTap = on != 0 ? &kRecorder : nullptr;
}

__attribute__((export_name("runtime_draws_count"))) int runtimeDrawsCount() { return static_cast<int>(draws.size()); }
__attribute__((export_name("runtime_draws"))) const RecordedDraw* runtimeDraws() { return draws.data(); }
__attribute__((export_name("runtime_draws_vertices"))) const RecordedVertex* runtimeDrawsVertices() {
  return vertices.data();
}

// Draws the recorded frame again from its clear up to and including draw `last`, each draw with the
// state it had, then puts the state back as the program left it.
__attribute__((export_name("runtime_draws_replay"))) void runtimeDrawsReplay(int last) {
  HeldState held{};
  recordBegin(GL_POINTS);  // the state now, read as a draw's
  held.state = draws.back();
  draws.pop_back();
  glGetIntegerv(GL_MATRIX_MODE, &held.matrixMode);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, held.texCoord);
  const DrawTap* tap = portableGlDrawTap;
  portableGlDrawTap = nullptr;

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (int i = 0; i <= last && i < static_cast<int>(draws.size()); ++i) {
    const RecordedDraw& draw = draws[static_cast<std::size_t>(i)];
    applyState(draw);
    glBegin(static_cast<GLenum>(draw.mode));
    for (int v = draw.first; v < draw.first + draw.count; ++v) {
      const RecordedVertex& vertex = vertices[static_cast<std::size_t>(v)];
      glColor4fv(vertex.color);
      glTexCoord2fv(vertex.texCoord);
      glVertex4fv(vertex.position);
    }
    glEnd();
  }
  glFlush();

  applyState(held.state);
  glTexCoord2f(held.texCoord[0], held.texCoord[1]);
  glMatrixMode(static_cast<GLenum>(held.matrixMode));
  portableGlDrawTap = tap;
}

}  // extern "C"
