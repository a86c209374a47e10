// The immediate-mode layer's own header, for its files only: what the layer holds, its sizes and
// deliberate faults, its error helpers, and the calls its parts make of one another.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "portable-gl/backend.h"

// How a glVertex becomes a draw. addVertex stores the vertex, with the current colour and
// texture coordinate, at the end of the batch: one store and one test for room. Each glBegin
// mode counts down the vertices its next primitive still needs; when they are in, the mode's
// assembler checks the primitive and makes it part of the batch (quads are rewritten into two
// triangles, strips, fans and polygons into triangles, line strips and loops into lines).
// drawBatch sends the whole batch with one upload and one glDrawArrays. It runs whenever a call
// changes what the next draw would look like (state, matrices, binding, clear), when a primitive
// of another kind begins, and from the platform piece before the buffer swap.

namespace portableGl {

// ---- Deliberate faults ------------------------------------------------------------------------
// Each is compiled into a copy of the layer built for the picture tests only, to show that the
// comparison with GL 1.1 catches it. The layer the programs link has none.

#ifdef PORTABLE_GL_FAULT_BLEND_OFF
constexpr bool kFaultBlendOff = true;  // blending is never turned on
#else
constexpr bool kFaultBlendOff = false;
#endif
#ifdef PORTABLE_GL_FAULT_ALPHA_TEST_OFF
constexpr bool kFaultAlphaTestOff = true;  // every fragment passes the alpha test
#else
constexpr bool kFaultAlphaTestOff = false;
#endif
#ifdef PORTABLE_GL_FAULT_QUAD_DIAGONAL
constexpr bool kFaultQuadDiagonal = true;  // quads split on the other diagonal, v1-v3
#else
constexpr bool kFaultQuadDiagonal = false;
#endif
#ifdef PORTABLE_GL_FAULT_UNCLAMPED_COLOR
constexpr bool kFaultUnclampedColor = true;  // colours outside [0, 1] are interpolated unclamped
#else
constexpr bool kFaultUnclampedColor = false;
#endif
#ifdef PORTABLE_GL_FAULT_NEAR_PLANE
constexpr bool kFaultNearPlane = true;  // gluPerspective puts the near plane 100 times farther
#else
constexpr bool kFaultNearPlane = false;
#endif
#ifdef PORTABLE_GL_FAULT_POP_MATRIX_OFF
constexpr bool kFaultPopMatrixOff = true;  // glPopMatrix leaves the current matrix as it is
#else
constexpr bool kFaultPopMatrixOff = false;
#endif
#ifdef PORTABLE_GL_FAULT_STRIP_ORDER
constexpr bool kFaultStripOrder = true;  // a strip's every other triangle keeps its vertices' order
#else
constexpr bool kFaultStripOrder = false;
#endif
constexpr double kFaultNearPlaneFactor = 100.0;  // how much farther the faulty near plane lies

// ---- Sizes ------------------------------------------------------------------------------------

constexpr std::size_t kFirstBatchVertices = 4096;    // vertices the batch holds before it first grows
constexpr std::size_t kAssemblyRoom = 4;             // vertices an assembler may write past the last one given
constexpr GLsizeiptr kFirstBufferBytes = 64 * 1024;  // bytes of the vertex buffer before it first grows
constexpr std::size_t kDrawVertices = 12288;         // most vertices one draw takes: whole points, lines, triangles
constexpr int kShrinkFrames = 120;                   // frames over which the batch's largest need is watched
constexpr std::size_t kShrinkFactor = 4;             // the batch shrinks when it holds this many times that need
constexpr GLsizei kMaxTextureSize = 4096;            // texels; the largest width or height taken
constexpr GLfloat kAlphaSteps = 255;                 // steps of an 8-bit alpha, in which the alpha test compares
constexpr GLsizei kInfoLogBytes = 4096;              // bytes of a shader's info log that are printed
constexpr int kMaxStackDepth = 32;                   // matrices each stack holds, the current one included
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;  // radians in one degree

// ---- What the layer holds ---------------------------------------------------------------------

// What every vertex takes from the current state: its colour and texture coordinate.
struct Attributes {
  GLfloat color[4];
  GLfloat texCoord[2];
};

// One vertex as the buffer holds it; the attribute locations follow the field order.
struct Vertex {
  GLfloat position[4];
  Attributes attributes;
};

// What the batched vertices are drawn as: every GL 1.1 primitive becomes one of these.
enum class Batch { Points, Lines, Triangles };

struct Texture {
  GLuint name = 0;                             // the program's name for it
  GLuint backendName = 0;                      // the real GL's, 0 until made
  GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;  // GL's initial values
  GLint magFilter = GL_LINEAR;
  GLint wrapS = GL_REPEAT;
  GLint wrapT = GL_REPEAT;
  GLsizei width = 0;  // of the level-0 image, texels; 0 while there is none
  GLsizei height = 0;
  GLenum format = GL_RGBA;           // GL_RGB or GL_RGBA, as stored
  std::vector<unsigned char> image;  // tightly packed rows, kept to make it again on a new context
};

// A 4 x 4 matrix in GL's column-major order, in single precision as GL 1.1 implementations
// (Mesa among them) keep theirs: the double-precision calls round their arguments to float, and
// products are summed in float. In double the depths would lie a few units in the last place away
// from GL 1.1's, and squares in one plane, drawn with GL_LEQUAL, would cover one another
// differently where they overlap.
struct Matrix {
  GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

inline Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix product;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      GLfloat sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += a.m[k * 4 + row] * b.m[column * 4 + k];
      }
      product.m[column * 4 + row] = sum;
    }
  }
  return product;
}

// One matrix stack: the current matrix is the top one.
struct MatrixStack {
  Matrix matrices[kMaxStackDepth];
  int depth = 1;
  Matrix& top() { return matrices[depth - 1]; }
  const Matrix& top() const { return matrices[depth - 1]; }
};

// One variant of the shader program on the real GL: its uniforms' locations, and which values
// of the layer's matrices and alpha test it holds (uniforms belong to each program).
struct Program {
  GLuint name = 0;  // 0 until made
  GLint modelViewProjection = -1;
  GLint pointSize = -1;
  GLint texture = -1;
  GLint alphaReference = -1;
  unsigned matricesHeld = 0;  // the layer's matricesVersion when they were last sent, 0 for never
  unsigned alphaHeld = 0;     // the same for alphaVersion
  GLfloat pointSizeHeld = 0;  // pixels; 0 for never sent
};
constexpr int kAlphaTests = 8;                      // the alpha test's variants, GL_NEVER to GL_ALWAYS
constexpr int kNoAlphaTest = GL_ALWAYS - GL_NEVER;  // GL_ALWAYS's variant, which tests nothing
constexpr int kPrograms = 2 * 2 * kAlphaTests;      // points or not, with or without the texture, each alpha test

struct Layer {
  const Backend* gl = nullptr;  // the real GL, once started
  bool started = false;         // buffer and state made on the real GL (programs when first drawn with)
  GLenum error = GL_NO_ERROR;   // the first error not yet read by glGetError

  // Current vertex attributes
  Attributes current = {{1, 1, 1, 1}, {0, 0}};  // GL's initial values
  GLfloat normal[3] = {0, 0, 1};                // kept for glGet only: nothing is lit

  // The batch: vertices from `storage` to `committed` are complete primitives of one kind, not
  // yet drawn; from there to `next` the primitive being given. `limit` leaves room for an
  // assembler's few extra vertices; outside glBegin/glEnd it is null, so that a vertex given
  // there takes the slow way, which drops it.
  std::unique_ptr<Vertex[]> storage;
  std::size_t capacity = 0;  // vertices
  Vertex* committed = nullptr;
  Vertex* next = nullptr;
  Vertex* limit = nullptr;
  Vertex* openLimit = nullptr;  // what `limit` is inside glBegin/glEnd
  Batch batchKind = Batch::Points;
  std::size_t framePeak = 0;   // vertices: the most the batch held in this frame
  std::size_t recentPeak = 0;  // and over the frames watched so far
  int framesWatched = 0;

  // Between glBegin and glEnd
  bool inBegin = false;
  GLenum mode = GL_POINTS;
  int countdown = 0;             // vertices the primitive being given still needs
  void (*assemble)() = nullptr;  // the mode's assembler, called when the countdown reaches 0
  GLfloat spoilt = 0;  // the sum of x - x over the coordinates given since the last primitive: 0 if all finite
  long assembled = 0;  // lines or triangles made since glBegin
  Vertex loopFirst{};  // a line strip's first vertex, which closes a loop

  // Matrices
  GLenum matrixMode = GL_MODELVIEW;
  MatrixStack modelView;
  MatrixStack projection;

  // Fixed-function state, GL's initial values
  bool blend = false;
  GLenum blendSource = GL_ONE;
  GLenum blendDestination = GL_ZERO;
  bool depthTest = false;
  GLenum depthFunc = GL_LESS;
  bool depthMask = true;
  bool alphaTest = false;
  GLenum alphaFunc = GL_ALWAYS;
  GLfloat alphaReference = 0;
  bool texture2D = false;
  bool cullFace = false;
  GLenum cullFaceMode = GL_BACK;
  GLenum frontFace = GL_CCW;
  bool scissorTest = false;
  bool scissorSet = false;  // until glScissor, the window's own box holds
  GLint scissor[4] = {};
  GLenum shadeModel = GL_SMOOTH;
  GLfloat pointSize = 1;  // pixels
  GLfloat lineWidth = 1;  // pixels
  GLenum colorMaterialFace = GL_FRONT_AND_BACK;
  GLenum colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  GLfloat clearColor[4] = {0, 0, 0, 0};
  GLfloat clearDepth = 1;
  bool viewportSet = false;  // until glViewport, the real GL's own initial viewport holds
  GLint viewport[4] = {};
  GLint unpackAlignment = 4;  // bytes; rows of the images given to glTexImage2D start at multiples of it
  GLint packAlignment = 4;    // bytes; handed on to the real GL, which reads the pixels back

  // Texture objects: the default one (name 0) first, then every name bound so far, found by name
  std::vector<Texture> textures = std::vector<Texture>(1);
  std::unordered_map<GLuint, std::size_t> textureIndex;  // name -> index in `textures`, but for 0
  std::size_t bound = 0;                                 // index in `textures` of GL_TEXTURE_2D's binding
  GLuint nextTextureName = 1;                            // glGenTextures hands out names from here
  GLuint backendBound = 0;                               // the real GL's binding

  // The real GL's objects, and versions of the state that programs hold as uniforms
  Program programs[kPrograms];
  const Program* program = nullptr;  // the one in use
  GLuint buffer = 0;
  GLsizeiptr bufferBytes = 0;
  unsigned matricesVersion = 1;  // raised whenever a matrix changes
  unsigned alphaVersion = 1;     // raised whenever the alpha function or reference changes
  std::string version;           // what glGetString(GL_VERSION) answers, made on first asking
};

extern Layer layer;

// ---- Errors -----------------------------------------------------------------------------------

// Records `error` unless an earlier one is still unread, as GL keeps only the first.
inline void setError(GLenum error) {
  if (layer.error == GL_NO_ERROR) {
    layer.error = error;
  }
}

// True (and GL_INVALID_OPERATION set) for a call GL forbids between glBegin and glEnd.
inline bool refusedInsideBegin() {
  if (layer.inBegin) {
    setError(GL_INVALID_OPERATION);
  }
  return layer.inBegin;
}

// The double, integer and short arguments of GL's calls, as the float the layer keeps.
inline GLfloat f(GLdouble value) { return static_cast<GLfloat>(value); }
inline GLfloat f(GLint value) { return static_cast<GLfloat>(value); }
inline GLfloat f(GLshort value) { return static_cast<GLfloat>(value); }

template <std::size_t N>
bool isOneOf(GLenum value, const GLenum (&choices)[N]) {
  for (GLenum choice : choices) {
    if (value == choice) {
      return true;
    }
  }
  return false;
}

// ---- The pipeline (pipeline.cpp) --------------------------------------------------------------

// The real GL, with the layer's buffer and state on it.
const Backend& backend();

// Vertices of the batch, complete or not.
inline std::size_t batchVertices() { return static_cast<std::size_t>(layer.next - layer.storage.get()); }

// Where a vertex given now may be stored: the end of the batch while inside glBegin/glEnd.
inline void openBatch() { layer.limit = layer.openLimit; }
inline void closeBatch() { layer.limit = nullptr; }

// Moves the batch to storage of `capacity` vertices (at least what it holds, plus room).
void reallocate(std::size_t capacity);

void drawBatchNow();

// Draws the complete primitives of the batch, if there are any, and empties it. Called before
// every change that alters the next draw: with nothing batched it costs a comparison.
inline void drawBatch() {
  if (layer.committed != layer.storage.get()) {
    drawBatchNow();
  }
}

// ---- Textures (textures.cpp) ------------------------------------------------------------------

// Whether GL 1.1 samples `texture`: it has a level-0 image and a filter that reads no other level.
bool isComplete(const Texture& texture);
// Binds `texture` on the real GL, made there first if it is not yet.
void bindOnBackend(Texture& texture);
// Sends the texture's filters and wraps, and its image, to the real GL.
void sendParameters(Texture& texture);
void sendImage(Texture& texture);

inline Texture& boundTexture() { return layer.textures[layer.bound]; }

}  // namespace portableGl
