// GL 1.1's immediate mode and fixed-function state, drawn with a few shader programs and one
// vertex buffer: glVertex fills a batch, and flush() sends each run of like primitives as one draw.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "portable-gl/backend.h"
#include "portable-gl/shaders.h"

// How a glVertex becomes a draw, in three steps below: addVertex appends the vertex, with the
// current colour and texture coordinate, to the batch; completePrimitive checks each primitive
// as its last vertex arrives (quads are rewritten into two triangles, a line loop into lines);
// drawBatch sends the whole batch with one upload and one glDrawArrays. It runs whenever a call
// changes what the next draw would look like (state, matrices, binding, clear), when a primitive
// of another kind begins, and from the platform piece before the buffer swap.

namespace portableGl {
namespace {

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
constexpr bool kFaultUnclampedColor = true;  // glColor keeps components outside [0, 1]
#else
constexpr bool kFaultUnclampedColor = false;
#endif
#ifdef PORTABLE_GL_FAULT_NEAR_PLANE
constexpr bool kFaultNearPlane = true;  // gluPerspective puts the near plane 100 times farther
#else
constexpr bool kFaultNearPlane = false;
#endif
constexpr double kFaultNearPlaneFactor = 100.0;  // how much farther the faulty near plane lies

// ---- Sizes ------------------------------------------------------------------------------------

constexpr std::size_t kFirstBatchVertices = 4096;    // vertices the batch holds before it first grows
constexpr GLsizeiptr kFirstBufferBytes = 64 * 1024;  // bytes of the vertex buffer before it first grows
constexpr GLsizei kMaxTextureSize = 4096;            // texels; the largest width or height taken
constexpr GLfloat kAlphaSteps = 255;                 // steps of an 8-bit alpha, in which the alpha test compares
constexpr GLsizei kInfoLogBytes = 4096;              // bytes of a shader's info log that are printed

// ---- What the layer holds ---------------------------------------------------------------------

// One vertex as the buffer holds it; the attribute locations follow the field order.
struct Vertex {
  GLfloat position[3];
  GLfloat color[4];
  GLfloat texCoord[2];
};

// What the batched vertices are drawn as: every GL 1.1 primitive we take becomes one of these.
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
// products are summed in float. Held in double, the depths came out a few units in the last place
// away from GL 1.1's, and squares lying in one plane, drawn with GL_LEQUAL, then covered one
// another differently where they overlap.
struct Matrix {
  GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

Matrix operator*(const Matrix& a, const Matrix& b) {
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

// One variant of the shader program on the real GL: its uniforms' locations, and which values
// of the layer's matrices and alpha test it holds (uniforms belong to each program).
struct Program {
  GLuint name = 0;  // 0 until made
  GLint modelViewProjection = -1;
  GLint texture = -1;
  GLint alphaPass = -1;
  GLint alphaReference = -1;
  unsigned matricesHeld = 0;  // the layer's matricesVersion when they were last sent, 0 for never
  unsigned alphaHeld = 0;     // the same for alphaVersion
};
constexpr int kPrograms = 4;  // with or without the texture, times with or without the alpha test

struct Layer {
  const Backend* gl = nullptr;  // the real GL, once started
  bool started = false;         // buffer and state made on the real GL (programs when first drawn with)
  GLenum error = GL_NO_ERROR;   // the first error not yet read by glGetError

  // Current vertex attributes, GL's initial values
  GLfloat color[4] = {1, 1, 1, 1};
  GLfloat texCoord[2] = {0, 0};

  // Between glBegin and glEnd
  bool inBegin = false;
  GLenum mode = GL_POINTS;
  std::size_t primitiveStart = 0;  // index in `batch` of the primitive being given
  long loopVertices = 0;           // vertices given so far to a line loop
  Vertex loopFirst{};              // a line loop's first vertex, which closes it
  Vertex loopPrevious{};           // and its latest

  // The batch: complete primitives of one kind, not yet drawn
  std::vector<Vertex> batch;
  Batch batchKind = Batch::Points;

  // Matrices
  GLenum matrixMode = GL_MODELVIEW;
  Matrix modelView;
  Matrix projection;

  // Fixed-function state, GL's initial values
  bool blend = false;
  GLenum blendSource = GL_ONE;
  GLenum blendDestination = GL_ZERO;
  bool depthTest = false;
  GLenum depthFunc = GL_LESS;
  bool alphaTest = false;
  GLenum alphaFunc = GL_ALWAYS;
  GLfloat alphaReference = 0;
  bool texture2D = false;
  GLenum shadeModel = GL_SMOOTH;
  GLenum colorMaterialFace = GL_FRONT_AND_BACK;
  GLenum colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  GLfloat clearColor[4] = {0, 0, 0, 0};
  GLfloat clearDepth = 1;
  bool viewportSet = false;  // until glViewport, the real GL's own initial viewport holds
  GLint viewport[4] = {};
  GLint unpackAlignment = 4;  // bytes; rows of the images given to glTexImage2D start at multiples of it
  GLint packAlignment = 4;    // bytes; handed on to the real GL, which reads the pixels back

  // Texture objects: the default one (name 0) first, then every name bound so far
  std::vector<Texture> textures = std::vector<Texture>(1);
  std::size_t bound = 0;       // index in `textures` of GL_TEXTURE_2D's binding
  GLuint nextTextureName = 1;  // glGenTextures hands out names from here
  GLuint backendBound = 0;     // the real GL's binding

  // The real GL's objects, and versions of the state that programs hold as uniforms
  Program programs[kPrograms];
  const Program* program = nullptr;  // the one in use
  GLuint buffer = 0;
  GLsizeiptr bufferBytes = 0;
  unsigned matricesVersion = 1;  // raised whenever a matrix changes
  unsigned alphaVersion = 1;     // raised whenever the alpha function or reference changes
};

Layer layer;

// ---- Errors -----------------------------------------------------------------------------------

// Records `error` unless an earlier one is still unread, as GL keeps only the first.
void setError(GLenum error) {
  if (layer.error == GL_NO_ERROR) {
    layer.error = error;
  }
}

// True (and GL_INVALID_OPERATION set) for a call GL forbids between glBegin and glEnd.
bool refusedInsideBegin() {
  if (layer.inBegin) {
    setError(GL_INVALID_OPERATION);
  }
  return layer.inBegin;
}

// ---- The program ------------------------------------------------------------------------------

// Exits with the info log when the real GL refuses a shader or the program; nothing can be drawn.
[[noreturn]] void failWithLog(const char* what, const char* log) {
  std::fprintf(stderr, "portable-gl: the %s failed; cannot draw anything. The GL says:\n%s\n", what, log);
  std::exit(EXIT_FAILURE);
}

GLuint compileShader(GLenum type, const char* defines, const char* source, const char* what) {
  const GLuint shader = layer.gl->createShader(type);
  const GLchar* sources[] = {layer.gl->shaderPrelude, defines, source};
  layer.gl->shaderSource(shader, 3, sources, nullptr);
  layer.gl->compileShader(shader);
  GLint compiled = GL_FALSE;
  layer.gl->getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    char log[kInfoLogBytes] = "";
    layer.gl->getShaderInfoLog(shader, kInfoLogBytes, nullptr, log);
    failWithLog(what, log);
  }
  return shader;
}

void makeProgram(Program& program, bool textured, bool alphaTested) {
  const Backend& gl = *layer.gl;
  char defines[64] = "";
  std::snprintf(defines, sizeof defines, "%s%s", textured ? kTexturedDefine : "", alphaTested ? kAlphaTestDefine : "");
  const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, defines, kVertexShader, "vertex shader's compilation");
  const GLuint fragmentShader =
      compileShader(GL_FRAGMENT_SHADER, defines, kFragmentShader, "fragment shader's compilation");
  program = Program{};
  program.name = gl.createProgram();
  gl.attachShader(program.name, vertexShader);
  gl.attachShader(program.name, fragmentShader);
  gl.bindAttribLocation(program.name, 0, "a_position");
  gl.bindAttribLocation(program.name, 1, "a_color");
  gl.bindAttribLocation(program.name, 2, "a_texCoord");
  gl.linkProgram(program.name);
  GLint linked = GL_FALSE;
  gl.getProgramiv(program.name, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    char log[kInfoLogBytes] = "";
    gl.getProgramInfoLog(program.name, kInfoLogBytes, nullptr, log);
    failWithLog("shader program's link", log);
  }
  gl.deleteShader(vertexShader);  // kept alive by the program
  gl.deleteShader(fragmentShader);

  gl.useProgram(program.name);
  layer.program = &program;
  program.modelViewProjection = gl.getUniformLocation(program.name, "u_modelViewProjection");
  if (textured) {
    program.texture = gl.getUniformLocation(program.name, "u_texture");
    gl.uniform1i(program.texture, 0);  // texture unit 0, the only one used
  }
  if (alphaTested) {
    program.alphaPass = gl.getUniformLocation(program.name, "u_alphaPass");
    program.alphaReference = gl.getUniformLocation(program.name, "u_alphaReference");
  }
}

void makeBuffer() {
  const Backend& gl = *layer.gl;
  gl.genBuffers(1, &layer.buffer);
  gl.bindBuffer(GL_ARRAY_BUFFER, layer.buffer);
  layer.bufferBytes = 0;
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, position)));
  gl.enableVertexAttribArray(1);
  gl.vertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, color)));
  gl.enableVertexAttribArray(2);
  gl.vertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, texCoord)));
}

// ---- Textures on the real GL -------------------------------------------------------------------

bool isMipmapFilter(GLint filter) { return filter != GL_NEAREST && filter != GL_LINEAR; }

// GL 1.1 samples a texture only with a level-0 image and, as only level 0 is kept here, a
// minification filter that reads no other level. Otherwise texturing is off for the draw.
bool isComplete(const Texture& texture) {
  return texture.width > 0 && texture.height > 0 && !isMipmapFilter(texture.minFilter);
}

void bindOnBackend(Texture& texture) {
  if (texture.backendName == 0) {
    layer.gl->genTextures(1, &texture.backendName);
  }
  if (layer.backendBound != texture.backendName) {
    layer.gl->bindTexture(GL_TEXTURE_2D, texture.backendName);
    layer.backendBound = texture.backendName;
  }
}

void sendParameters(Texture& texture) {
  // The real GL never sees a mipmap filter (the texture is not sampled then) nor GL_CLAMP,
  // which ES lacks: with no border, clamping to the edge texel is what GL_CLAMP shows.
  auto filter = [](GLint f) {
    return f == GL_NEAREST || f == GL_NEAREST_MIPMAP_NEAREST || f == GL_NEAREST_MIPMAP_LINEAR ? GL_NEAREST : GL_LINEAR;
  };
  auto wrap = [](GLint w) { return w == GL_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
  bindOnBackend(texture);
  layer.gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(texture.minFilter));
  layer.gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(texture.magFilter));
  layer.gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(texture.wrapS));
  layer.gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(texture.wrapT));
}

void sendImage(Texture& texture) {
  bindOnBackend(texture);
  layer.gl->texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(texture.format), texture.width, texture.height, 0,
                       texture.format, GL_UNSIGNED_BYTE, texture.image.empty() ? nullptr : texture.image.data());
}

// ---- Starting on a context --------------------------------------------------------------------

// Sets every piece of state the layer keeps on the real GL, as after a fresh start.
void sendFixedState() {
  const Backend& gl = *layer.gl;
  (layer.blend && !kFaultBlendOff ? gl.enable : gl.disable)(GL_BLEND);
  gl.blendFunc(layer.blendSource, layer.blendDestination);
  (layer.depthTest ? gl.enable : gl.disable)(GL_DEPTH_TEST);
  gl.depthFunc(layer.depthFunc);
  gl.clearColor(layer.clearColor[0], layer.clearColor[1], layer.clearColor[2], layer.clearColor[3]);
  gl.clearDepthf(layer.clearDepth);
  if (layer.viewportSet) {
    gl.viewport(layer.viewport[0], layer.viewport[1], layer.viewport[2], layer.viewport[3]);
  }
  gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);  // the layer's copies of the images are tightly packed
  gl.pixelStorei(GL_PACK_ALIGNMENT, layer.packAlignment);
  for (Texture& texture : layer.textures) {
    sendParameters(texture);
    if (texture.width > 0 && texture.height > 0) {
      sendImage(texture);
    }
  }
  for (Program& program : layer.programs) {
    program = Program{};  // each is made again when a draw first needs it
  }
  layer.program = nullptr;
}

void start() {
  if (layer.gl == nullptr) {
    layer.gl = &platformBackend();
  }
  layer.started = true;
  layer.backendBound = 0;
  makeBuffer();
  sendFixedState();
  if (layer.batch.capacity() < kFirstBatchVertices) {
    layer.batch.reserve(kFirstBatchVertices);
  }
}

// The real GL, with the layer's buffer and state on it.
const Backend& backend() {
  if (!layer.started) {
    start();
  }
  return *layer.gl;
}

// ---- Drawing the batch --------------------------------------------------------------------------

// Puts the program variant this draw needs in use, with the layer's current uniforms, and
// binds the texture it samples. GL 1.1 samples only an enabled, complete texture.
void prepareProgram() {
  const Backend& gl = *layer.gl;
  Texture& texture = layer.textures[layer.bound];
  const bool textured = layer.texture2D && isComplete(texture);
  const bool alphaTested = layer.alphaTest && layer.alphaFunc != GL_ALWAYS && !kFaultAlphaTestOff;
  Program& program = layer.programs[(textured ? 2 : 0) + (alphaTested ? 1 : 0)];
  if (program.name == 0) {
    makeProgram(program, textured, alphaTested);
  }
  if (layer.program != &program) {
    gl.useProgram(program.name);
    layer.program = &program;
  }
  if (program.matricesHeld != layer.matricesVersion) {
    const Matrix product = layer.projection * layer.modelView;
    gl.uniformMatrix4fv(program.modelViewProjection, 1, GL_FALSE, product.m);
    program.matricesHeld = layer.matricesVersion;
  }
  if (alphaTested && program.alphaHeld != layer.alphaVersion) {
    // Whether a fragment passes with its alpha below, at and above the reference.
    const GLenum f = layer.alphaFunc;
    const GLfloat below = f == GL_LESS || f == GL_LEQUAL || f == GL_NOTEQUAL ? 1 : 0;
    const GLfloat at = f == GL_EQUAL || f == GL_LEQUAL || f == GL_GEQUAL ? 1 : 0;
    const GLfloat above = f == GL_GREATER || f == GL_GEQUAL || f == GL_NOTEQUAL ? 1 : 0;
    gl.uniform3f(program.alphaPass, below, at, above);
    // The reference in steps, rounded to the nearest (to even from halfway: 0.5 is step 128,
    // 0.7, which is 178.5 steps in float, is step 178).
    gl.uniform1f(program.alphaReference, std::nearbyint(layer.alphaReference * kAlphaSteps));
    program.alphaHeld = layer.alphaVersion;
  }
  if (textured) {
    bindOnBackend(texture);
  }
}

GLenum drawMode(Batch kind) {
  switch (kind) {
    case Batch::Points:
      return GL_POINTS;
    case Batch::Lines:
      return GL_LINES;
    case Batch::Triangles:
      return GL_TRIANGLES;
  }
  return GL_POINTS;
}

// Draws the complete primitives of the batch with one upload and one draw, and empties it.
void drawBatch() {
  const std::size_t count = layer.inBegin ? layer.primitiveStart : layer.batch.size();
  if (count == 0) {
    return;
  }
  const Backend& gl = backend();
  prepareProgram();
  const auto bytes = static_cast<GLsizeiptr>(count * sizeof(Vertex));
  if (bytes > layer.bufferBytes) {
    GLsizeiptr grown = layer.bufferBytes > 0 ? layer.bufferBytes : kFirstBufferBytes;
    while (grown < bytes) {
      grown *= 2;
    }
    gl.bufferData(GL_ARRAY_BUFFER, grown, nullptr, GL_STREAM_DRAW);
    layer.bufferBytes = grown;
  }
  gl.bufferSubData(GL_ARRAY_BUFFER, 0, bytes, layer.batch.data());
  gl.drawArrays(drawMode(layer.batchKind), 0, static_cast<GLsizei>(count));
  // A primitive still being given (a swap inside glBegin/glEnd) moves to the front.
  layer.batch.erase(layer.batch.begin(), layer.batch.begin() + static_cast<std::ptrdiff_t>(count));
  layer.primitiveStart = 0;
}

// ---- Primitives -------------------------------------------------------------------------------

bool isFinite(const Vertex& v) {
  return std::isfinite(v.position[0]) && std::isfinite(v.position[1]) && std::isfinite(v.position[2]);
}

// The primitive of `count` vertices at the end of the batch is complete. One with a vertex that
// is not a finite number is left out, as GL 1.1 shows nothing of it (and a GPU might show
// anything); under flat shading every vertex takes the colour of the one GL names.
void completePrimitive(std::size_t count, std::size_t provoking) {
  Vertex* first = layer.batch.data() + layer.batch.size() - count;
  for (std::size_t i = 0; i < count; ++i) {
    if (!isFinite(first[i])) {
      layer.batch.resize(layer.batch.size() - count);
      return;
    }
  }
  if (layer.shadeModel == GL_FLAT) {
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(first[i].color, first[provoking].color, sizeof first[i].color);
    }
  }
  layer.primitiveStart = layer.batch.size();
}

void addVertex(GLfloat x, GLfloat y, GLfloat z) {
  if (!layer.inBegin) {
    return;  // GL leaves a vertex outside glBegin/glEnd undefined: nothing is drawn
  }
  const Vertex vertex{{x, y, z},
                      {layer.color[0], layer.color[1], layer.color[2], layer.color[3]},
                      {layer.texCoord[0], layer.texCoord[1]}};
  std::vector<Vertex>& batch = layer.batch;
  const std::size_t given = batch.size() - layer.primitiveStart + 1;  // vertices of this primitive
  switch (layer.mode) {
    case GL_POINTS:
      batch.push_back(vertex);
      completePrimitive(1, 0);
      break;
    case GL_LINES:
      batch.push_back(vertex);
      if (given == 2) {
        completePrimitive(2, 1);
      }
      break;
    case GL_TRIANGLES:
      batch.push_back(vertex);
      if (given == 3) {
        completePrimitive(3, 2);
      }
      break;
    case GL_QUADS:
      batch.push_back(vertex);
      if (given == 4) {
        // Two triangles on GL's diagonal, v0-v2: the four are rewritten in place into six,
        // v0 v1 v2 v0 v2 v3. Flat shading takes the colour of v3 for the whole quad.
        const std::size_t k = layer.primitiveStart;
        const Vertex v1 = batch[k + 1], v2 = batch[k + 2];
        if constexpr (kFaultQuadDiagonal) {  // v0 v1 v3 v1 v2 v3
          batch[k + 2] = vertex;
          batch[k + 3] = v1;
          batch.push_back(v2);
        } else {
          batch[k + 3] = batch[k];
          batch.push_back(v2);
        }
        batch.push_back(vertex);
        completePrimitive(6, 5);
      }
      break;
    case GL_LINE_LOOP:
      // Drawn as separate lines: each new vertex joins the previous one; glEnd closes the loop.
      if (layer.loopVertices++ == 0) {
        layer.loopFirst = vertex;
      } else {
        batch.push_back(layer.loopPrevious);
        batch.push_back(vertex);
        completePrimitive(2, 1);
      }
      layer.loopPrevious = vertex;
      break;
    default:
      break;
  }
}

Batch batchFor(GLenum mode) {
  switch (mode) {
    case GL_POINTS:
      return Batch::Points;
    case GL_LINES:
    case GL_LINE_LOOP:
      return Batch::Lines;
    default:
      return Batch::Triangles;
  }
}

// ---- Matrices ---------------------------------------------------------------------------------

// Multiplies the current matrix by `m` on the right, as every GL matrix call does.
void multiplyCurrent(const Matrix& m) {
  if (refusedInsideBegin()) {
    return;
  }
  drawBatch();  // what is batched was given under the old matrix
  Matrix& current = layer.matrixMode == GL_PROJECTION ? layer.projection : layer.modelView;
  current = current * m;
  ++layer.matricesVersion;
}

// ---- Validation -------------------------------------------------------------------------------

bool isComparison(GLenum func) { return func >= GL_NEVER && func <= GL_ALWAYS; }

template <std::size_t N>
bool isOneOf(GLenum value, const GLenum (&choices)[N]) {
  for (GLenum choice : choices) {
    if (value == choice) {
      return true;
    }
  }
  return false;
}

// The values each call takes, as GL 1.1 lists them (primitives, filters and wraps only those
// drawn here). Its blend factors: a source may not be a source colour, a destination may not be
// a destination colour nor the saturate.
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
// Hints: targets and modes; colour material: faces and modes.
constexpr GLenum kHintTargets[] = {GL_FOG_HINT, GL_LINE_SMOOTH_HINT, GL_PERSPECTIVE_CORRECTION_HINT,
                                   GL_POINT_SMOOTH_HINT, GL_POLYGON_SMOOTH_HINT};
constexpr GLenum kHintModes[] = {GL_FASTEST, GL_NICEST, GL_DONT_CARE};
constexpr GLenum kFaces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
constexpr GLenum kMaterialModes[] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT_AND_DIFFUSE};
// glBegin's modes drawn here: no strips, fans nor polygons.
constexpr GLenum kPrimitives[] = {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_TRIANGLES, GL_QUADS};
// Texture parameters: filters and wraps (GL_CLAMP_TO_EDGE, from GL 1.2, taken too: it is what
// GL_CLAMP is drawn with).
constexpr GLenum kMinFilters[] = {GL_NEAREST,
                                  GL_LINEAR,
                                  GL_NEAREST_MIPMAP_NEAREST,
                                  GL_LINEAR_MIPMAP_NEAREST,
                                  GL_NEAREST_MIPMAP_LINEAR,
                                  GL_LINEAR_MIPMAP_LINEAR};
constexpr GLenum kMagFilters[] = {GL_NEAREST, GL_LINEAR};
constexpr GLenum kWrapModes[] = {GL_REPEAT, GL_CLAMP, GL_CLAMP_TO_EDGE};

GLfloat clamped(GLfloat value) { return value < 0 ? 0 : value > 1 ? 1 : value; }

bool isPowerOfTwo(GLsizei n) { return n > 0 && (n & (n - 1)) == 0; }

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
    default:
      return nullptr;
  }
}

void setCapability(GLenum cap, bool on) {
  if (refusedInsideBegin()) {
    return;
  }
  bool* state = capability(cap);
  if (state == nullptr) {
    setError(GL_INVALID_ENUM);  // lighting, fog, culling and the rest are not drawn here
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
      (on ? backend().enable : backend().disable)(GL_DEPTH_TEST);
      break;
    default:
      break;  // the alpha test and texturing choose the program of the next draw
  }
}

Texture& boundTexture() { return layer.textures[layer.bound]; }

}  // namespace

void flush() {
  if (!layer.batch.empty()) {
    drawBatch();
  }
}

void useBackend(const Backend& gl) {
  layer = Layer{};
  layer.gl = &gl;
}

}  // namespace portableGl

using portableGl::layer;
using portableGl::refusedInsideBegin;
using portableGl::setError;

extern "C" void portableGlContextRestored() {
  // The objects of the lost context are gone with it: make them all again.
  for (portableGl::Texture& texture : layer.textures) {
    texture.backendName = 0;
  }
  layer.started = false;
  portableGl::backend();
}

// ---- glBegin / glEnd and the vertex attributes ---------------------------------------------------

void glBegin(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!portableGl::isOneOf(mode, portableGl::kPrimitives)) {
    setError(GL_INVALID_ENUM);  // strips, fans and polygons are not drawn here
    return;
  }
  const portableGl::Batch kind = portableGl::batchFor(mode);
  if (kind != layer.batchKind) {
    portableGl::flush();
    layer.batchKind = kind;
  }
  layer.inBegin = true;
  layer.mode = mode;
  layer.primitiveStart = layer.batch.size();
  layer.loopVertices = 0;
}

void glEnd() {
  if (!layer.inBegin) {
    setError(GL_INVALID_OPERATION);
    return;
  }
  if (layer.mode == GL_LINE_LOOP && layer.loopVertices >= 2) {
    layer.batch.push_back(layer.loopPrevious);  // the closing line takes the first vertex's colour
    layer.batch.push_back(layer.loopFirst);
    portableGl::completePrimitive(2, 1);
  }
  layer.batch.resize(layer.primitiveStart);  // an unfinished primitive draws nothing
  layer.inBegin = false;
}

void glVertex2f(GLfloat x, GLfloat y) { portableGl::addVertex(x, y, 0); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { portableGl::addVertex(x, y, z); }
void glVertex3fv(const GLfloat* v) { portableGl::addVertex(v[0], v[1], v[2]); }

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  // GL 1.1 clamps the colour to [0, 1] before it is interpolated (lighting being off).
  if constexpr (portableGl::kFaultUnclampedColor) {
    layer.color[0] = red, layer.color[1] = green, layer.color[2] = blue, layer.color[3] = alpha;
  } else {
    using portableGl::clamped;
    layer.color[0] = clamped(red), layer.color[1] = clamped(green), layer.color[2] = clamped(blue);
    layer.color[3] = clamped(alpha);
  }
}
void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { glColor4f(red, green, blue, 1); }
void glColor3fv(const GLfloat* v) { glColor4f(v[0], v[1], v[2], 1); }
void glColor4fv(const GLfloat* v) { glColor4f(v[0], v[1], v[2], v[3]); }

void glTexCoord2f(GLfloat s, GLfloat t) {
  layer.texCoord[0] = s;
  layer.texCoord[1] = t;
}

// ---- Matrices ---------------------------------------------------------------------------------

void glMatrixMode(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (mode != GL_MODELVIEW && mode != GL_PROJECTION) {
    setError(GL_INVALID_ENUM);  // no texture matrix here
    return;
  }
  layer.matrixMode = mode;
}

void glLoadIdentity() {
  if (refusedInsideBegin()) {
    return;
  }
  portableGl::drawBatch();
  (layer.matrixMode == GL_PROJECTION ? layer.projection : layer.modelView) = portableGl::Matrix{};
  ++layer.matricesVersion;
}

void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
  portableGl::Matrix translation;
  translation.m[12] = static_cast<GLfloat>(x);
  translation.m[13] = static_cast<GLfloat>(y);
  translation.m[14] = static_cast<GLfloat>(z);
  portableGl::multiplyCurrent(translation);
}

void glRotated(GLdouble angleDegrees, GLdouble axisX, GLdouble axisY, GLdouble axisZ) {
  // GL's rotation by the angle about the axis (x, y, z), normalised first. About a coordinate
  // axis the entries that are 0 or 1 are set so, not computed as (1 - c) + c and the like.
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;  // radians in one degree
  const auto angle = static_cast<GLfloat>(angleDegrees);
  auto x = static_cast<GLfloat>(axisX), y = static_cast<GLfloat>(axisY), z = static_cast<GLfloat>(axisZ);
  const GLfloat s = std::sin(static_cast<GLfloat>(angle * kRadiansPerDegree));
  const GLfloat c = std::cos(static_cast<GLfloat>(angle * kRadiansPerDegree));
  portableGl::Matrix rotation;
  GLfloat* m = rotation.m;  // column-major: m[column * 4 + row]
  if (x == 0 && y == 0 && z != 0) {
    const GLfloat sz = z < 0 ? -s : s;
    m[0] = c, m[4] = -sz;
    m[1] = sz, m[5] = c;
  } else if (x == 0 && y != 0 && z == 0) {
    const GLfloat sy = y < 0 ? -s : s;
    m[0] = c, m[8] = sy;
    m[2] = -sy, m[10] = c;
  } else if (x != 0 && y == 0 && z == 0) {
    const GLfloat sx = x < 0 ? -s : s;
    m[5] = c, m[9] = -sx;
    m[6] = sx, m[10] = c;
  } else {
    const GLfloat length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) {
      return;  // no axis: GL leaves the result undefined, and nothing turns
    }
    x /= length, y /= length, z /= length;
    const GLfloat d = 1 - c;
    m[0] = d * (x * x) + c, m[4] = d * (x * y) - z * s, m[8] = d * (z * x) + y * s;
    m[1] = d * (x * y) + z * s, m[5] = d * (y * y) + c, m[9] = d * (y * z) - x * s;
    m[2] = d * (z * x) - y * s, m[6] = d * (y * z) + x * s, m[10] = d * (z * z) + c;
  }
  portableGl::multiplyCurrent(rotation);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  // GLU's matrix: f = cot(fovy / 2) over the aspect and f, and the depth rows that map zNear
  // and zFar to -1 and 1. Left unchanged where it is not defined, as GLU does.
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;  // radians in one degree
  if constexpr (portableGl::kFaultNearPlane) {
    zNear *= portableGl::kFaultNearPlaneFactor;
  }
  const double half = fovy / 2 * kRadiansPerDegree;
  const double sine = std::sin(half);
  const double depth = zFar - zNear;
  if (depth == 0 || sine == 0 || aspect == 0) {
    return;
  }
  const double f = std::cos(half) / sine;
  portableGl::Matrix perspective;  // computed in double, as GLU does, and rounded to float
  GLfloat* m = perspective.m;
  m[0] = static_cast<GLfloat>(f / aspect);
  m[5] = static_cast<GLfloat>(f);
  m[10] = static_cast<GLfloat>(-(zFar + zNear) / depth);
  m[11] = -1;
  m[14] = static_cast<GLfloat>(-2 * zNear * zFar / depth);
  m[15] = 0;
  portableGl::multiplyCurrent(perspective);
}

// ---- Fixed-function state ------------------------------------------------------------------

void glEnable(GLenum cap) { portableGl::setCapability(cap, true); }
void glDisable(GLenum cap) { portableGl::setCapability(cap, false); }

void glBlendFunc(GLenum source, GLenum destination) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!portableGl::isOneOf(source, portableGl::kSourceFactors) ||
      !portableGl::isOneOf(destination, portableGl::kDestinationFactors)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  if (source == layer.blendSource && destination == layer.blendDestination) {
    return;
  }
  portableGl::drawBatch();
  layer.blendSource = source;
  layer.blendDestination = destination;
  portableGl::backend().blendFunc(source, destination);
}

void glDepthFunc(GLenum func) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!portableGl::isComparison(func)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  if (func == layer.depthFunc) {
    return;
  }
  portableGl::drawBatch();
  layer.depthFunc = func;
  portableGl::backend().depthFunc(func);
}

void glAlphaFunc(GLenum func, GLclampf reference) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!portableGl::isComparison(func)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  portableGl::drawBatch();
  layer.alphaFunc = func;
  layer.alphaReference = portableGl::clamped(reference);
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

void glHint(GLenum target, GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!portableGl::isOneOf(target, portableGl::kHintTargets) || !portableGl::isOneOf(mode, portableGl::kHintModes)) {
    setError(GL_INVALID_ENUM);
  }
  // Taken and kept by no one: the shaders always interpolate with perspective and draw no
  // smoothed points, lines or polygons, nor fog.
}

void glColorMaterial(GLenum face, GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!portableGl::isOneOf(face, portableGl::kFaces) || !portableGl::isOneOf(mode, portableGl::kMaterialModes)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  layer.colorMaterialFace = face;  // lighting is never on, so nothing shows it
  layer.colorMaterialMode = mode;
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (refusedInsideBegin()) {
    return;
  }
  if (width < 0 || height < 0) {
    setError(GL_INVALID_VALUE);
    return;
  }
  portableGl::drawBatch();
  layer.viewportSet = true;
  layer.viewport[0] = x, layer.viewport[1] = y, layer.viewport[2] = width, layer.viewport[3] = height;
  portableGl::backend().viewport(x, y, width, height);
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  if (refusedInsideBegin()) {
    return;
  }
  using portableGl::clamped;
  layer.clearColor[0] = clamped(red), layer.clearColor[1] = clamped(green), layer.clearColor[2] = clamped(blue);
  layer.clearColor[3] = clamped(alpha);
  portableGl::backend().clearColor(layer.clearColor[0], layer.clearColor[1], layer.clearColor[2], layer.clearColor[3]);
}

void glClearDepth(GLclampd depth) {
  if (refusedInsideBegin()) {
    return;
  }
  layer.clearDepth = portableGl::clamped(static_cast<GLfloat>(depth));
  portableGl::backend().clearDepthf(layer.clearDepth);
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
  portableGl::drawBatch();
  // The window has no accumulation buffer, and clearing one that is not there changes nothing.
  portableGl::backend().clear(mask & ~static_cast<GLbitfield>(GL_ACCUM_BUFFER_BIT));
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
    portableGl::backend().pixelStorei(GL_PACK_ALIGNMENT, param);
  }
}

GLenum glGetError() {
  if (layer.inBegin) {
    setError(GL_INVALID_OPERATION);
    return GL_NO_ERROR;
  }
  GLenum error = layer.error;
  layer.error = GL_NO_ERROR;
  if (error == GL_NO_ERROR && layer.started) {
    error = layer.gl->getError();  // the real GL's own, such as running out of memory
  }
  return error;
}

// ---- Texture objects ------------------------------------------------------------------------

void glGenTextures(GLsizei n, GLuint* textures) {
  if (refusedInsideBegin()) {
    return;
  }
  if (n < 0) {
    setError(GL_INVALID_VALUE);
    return;
  }
  for (GLsizei i = 0; i < n; ++i) {
    bool taken = true;
    while (taken) {  // skip names that were bound without being generated
      taken = false;
      for (const portableGl::Texture& texture : layer.textures) {
        taken = taken || texture.name == layer.nextTextureName;
      }
      layer.nextTextureName += taken ? 1 : 0;
    }
    textures[i] = layer.nextTextureName++;
  }
}

void glBindTexture(GLenum target, GLuint name) {
  if (refusedInsideBegin()) {
    return;
  }
  if (target != GL_TEXTURE_2D) {
    setError(GL_INVALID_ENUM);
    return;
  }
  if (layer.textures[layer.bound].name == name) {
    return;
  }
  std::size_t index = 0;
  while (index < layer.textures.size() && layer.textures[index].name != name) {
    ++index;
  }
  if (index == layer.textures.size()) {
    layer.textures.emplace_back();  // binding a new name makes its texture object
    layer.textures.back().name = name;
  }
  portableGl::drawBatch();
  layer.bound = index;
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
  if (refusedInsideBegin()) {
    return;
  }
  using portableGl::isOneOf;
  const auto value = static_cast<GLenum>(param);
  const bool valid =
      target == GL_TEXTURE_2D &&
      ((pname == GL_TEXTURE_MIN_FILTER && isOneOf(value, portableGl::kMinFilters)) ||
       (pname == GL_TEXTURE_MAG_FILTER && isOneOf(value, portableGl::kMagFilters)) ||
       ((pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) && isOneOf(value, portableGl::kWrapModes)));
  if (!valid) {
    setError(GL_INVALID_ENUM);
    return;
  }
  portableGl::drawBatch();
  portableGl::backend();  // started before the change, which is sent just below
  portableGl::Texture& texture = portableGl::boundTexture();
  (pname == GL_TEXTURE_MIN_FILTER   ? texture.minFilter
   : pname == GL_TEXTURE_MAG_FILTER ? texture.magFilter
   : pname == GL_TEXTURE_WRAP_S     ? texture.wrapS
                                    : texture.wrapT) = param;
  portableGl::sendParameters(texture);
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
  if (refusedInsideBegin()) {
    return;
  }
  if (target != GL_TEXTURE_2D || (format != GL_RGB && format != GL_RGBA) || type != GL_UNSIGNED_BYTE) {
    setError(GL_INVALID_ENUM);  // other formats and types are not read here
    return;
  }
  const bool rgb = internalFormat == 3 || internalFormat == GL_RGB || internalFormat == GL_RGB8;
  const bool rgba = internalFormat == 4 || internalFormat == GL_RGBA || internalFormat == GL_RGBA8;
  // GL 1.1 takes sizes of 2^n only; level 0 and no border are all that is drawn here.
  auto validSize = [](GLsizei n) {
    return n == 0 || (portableGl::isPowerOfTwo(n) && n <= portableGl::kMaxTextureSize);
  };
  if ((!rgb && !rgba) || level != 0 || border != 0 || !validSize(width) || !validSize(height)) {
    setError(GL_INVALID_VALUE);
    return;
  }
  portableGl::drawBatch();
  portableGl::backend();  // started before the change, which is sent just below
  portableGl::Texture& texture = portableGl::boundTexture();
  texture.width = width;
  texture.height = height;
  texture.format = rgb ? GL_RGB : GL_RGBA;
  // Rows are read at the unpack alignment and kept tightly packed, in the internal format.
  const std::size_t fromBytes = format == GL_RGB ? 3 : 4;
  const std::size_t toBytes = rgb ? 3 : 4;
  const auto alignment = static_cast<std::size_t>(layer.unpackAlignment);
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * fromBytes + alignment - 1) / alignment * alignment;
  texture.image.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * toBytes, 0);
  if (pixels != nullptr) {
    const auto* from = static_cast<const unsigned char*>(pixels);
    unsigned char* to = texture.image.data();
    for (GLsizei y = 0; y < height; ++y) {
      const unsigned char* row = from + static_cast<std::size_t>(y) * rowBytes;
      for (GLsizei x = 0; x < width; ++x, to += toBytes) {
        const unsigned char* texel = row + static_cast<std::size_t>(x) * fromBytes;
        to[0] = texel[0], to[1] = texel[1], to[2] = texel[2];
        if (toBytes == 4) {
          to[3] = fromBytes == 4 ? texel[3] : 255;  // an RGB image is opaque
        }
      }
    }
  }
  portableGl::sendImage(texture);
}
