// GL 1.1's immediate mode and fixed-function state, drawn with a few shader programs and one
// vertex buffer: glVertex fills a batch, and flush() sends each run of like primitives as one draw.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "portable-gl/backend.h"
#include "portable-gl/draw_tap.h"
#include "portable-gl/shaders.h"

// How a glVertex becomes a draw. addVertex stores the vertex, with the current colour and
// texture coordinate, at the end of the batch: one store and one test for room. Each glBegin
// mode counts down the vertices its next primitive still needs; when they are in, the mode's
// assembler checks the primitive and makes it part of the batch (quads are rewritten into two
// triangles, strips, fans and polygons into triangles, line strips and loops into lines).
// drawBatch sends the whole batch with one upload and one glDrawArrays. It runs whenever a call
// changes what the next draw would look like (state, matrices, binding, clear), when a primitive
// of another kind begins, and from the platform piece before the buffer swap.
//
// While a draw tap is set (draw_tap.h), glBegin takes its checked path, which tells the tap, and
// leaves the batch's limit at none, so that every vertex takes addVertexAfterGrowing, which tells
// the tap and stores it: without a tap, the vertex's path is as it was.

const DrawTap* portableGlDrawTap = nullptr;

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

// The program of a draw of points or not, with or without the texture, with the alpha test of
// `alphaTest` (the function less GL_NEVER; GL_ALWAYS's tests nothing).
void makeProgram(Program& program, bool points, bool textured, int alphaTest) {
  const Backend& gl = *layer.gl;
  char defines[128] = "";
  std::snprintf(defines, sizeof defines, "%s%s%s%s", points ? kPointsDefine : "", textured ? kTexturedDefine : "",
                kAlphaTestDefines[alphaTest], kFaultUnclampedColor ? kUnclampedDefine : "");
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
  if (points) {
    program.pointSize = gl.getUniformLocation(program.name, "u_pointSize");
  }
  if (textured) {
    program.texture = gl.getUniformLocation(program.name, "u_texture");
    gl.uniform1i(program.texture, 0);  // texture unit 0, the only one used
  }
  if (alphaTest != kNoAlphaTest) {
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
  gl.vertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, position)));
  gl.enableVertexAttribArray(1);
  gl.vertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                         reinterpret_cast<const void*>(offsetof(Vertex, attributes.color)));
  gl.enableVertexAttribArray(2);
  gl.vertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                         reinterpret_cast<const void*>(offsetof(Vertex, attributes.texCoord)));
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
  gl.depthMask(layer.depthMask ? GL_TRUE : GL_FALSE);
  (layer.cullFace ? gl.enable : gl.disable)(GL_CULL_FACE);
  gl.cullFace(layer.cullFaceMode);
  gl.frontFace(layer.frontFace);
  (layer.scissorTest ? gl.enable : gl.disable)(GL_SCISSOR_TEST);
  if (layer.scissorSet) {
    gl.scissor(layer.scissor[0], layer.scissor[1], layer.scissor[2], layer.scissor[3]);
  }
  gl.lineWidth(layer.lineWidth);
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
}

// The real GL, with the layer's buffer and state on it.
const Backend& backend() {
  if (!layer.started) {
    start();
  }
  return *layer.gl;
}

// ---- The batch's storage ----------------------------------------------------------------------

// Vertices of the batch, complete or not.
std::size_t batchVertices() { return static_cast<std::size_t>(layer.next - layer.storage.get()); }

// Where a vertex given now may be stored: the end of the batch while inside glBegin/glEnd.
void openBatch() { layer.limit = layer.openLimit; }
void closeBatch() { layer.limit = nullptr; }

// Moves the batch to storage of `capacity` vertices (at least what it holds, plus room).
void reallocate(std::size_t capacity) {
  const std::size_t held = batchVertices();
  const std::size_t complete = static_cast<std::size_t>(layer.committed - layer.storage.get());
  auto storage = std::make_unique_for_overwrite<Vertex[]>(capacity);
  if (held > 0) {
    std::memcpy(storage.get(), layer.storage.get(), held * sizeof(Vertex));
  }
  layer.storage = std::move(storage);
  layer.capacity = capacity;
  layer.openLimit = layer.storage.get() + (capacity - kAssemblyRoom);
  layer.committed = layer.storage.get() + complete;
  layer.next = layer.storage.get() + held;
  if (layer.inBegin) {
    openBatch();
  }
}

// At the end of a frame: when the batch has held far more than the frames watched needed, it is
// made small again, and the vertex buffer with it, so one outsized frame does not keep its memory.
void watchFrame() {
  layer.recentPeak = std::max(layer.recentPeak, layer.framePeak);
  layer.framePeak = 0;
  if (++layer.framesWatched < kShrinkFrames) {
    return;
  }
  const std::size_t wanted = std::max(2 * (layer.recentPeak + kAssemblyRoom), kFirstBatchVertices);
  if (layer.capacity > kShrinkFactor * wanted && !layer.inBegin) {
    reallocate(wanted);
    layer.bufferBytes = 0;  // the next draw makes the buffer again, at the size it needs
  }
  layer.framesWatched = 0;
  layer.recentPeak = 0;
}

// ---- Drawing the batch --------------------------------------------------------------------------

// Puts the program variant this draw needs in use, with the layer's current uniforms, and
// binds the texture it samples. GL 1.1 samples only an enabled, complete texture.
void prepareProgram() {
  const Backend& gl = *layer.gl;
  Texture& texture = layer.textures[layer.bound];
  const bool textured = layer.texture2D && isComplete(texture);
  const bool alphaTested = layer.alphaTest && layer.alphaFunc != GL_ALWAYS && !kFaultAlphaTestOff;
  const int alphaTest = alphaTested ? static_cast<int>(layer.alphaFunc - GL_NEVER) : kNoAlphaTest;
  const bool points = layer.batchKind == Batch::Points;
  Program& program = layer.programs[(points ? 2 * kAlphaTests : 0) + (textured ? kAlphaTests : 0) + alphaTest];
  if (program.name == 0) {
    makeProgram(program, points, textured, alphaTest);
  }
  if (layer.program != &program) {
    gl.useProgram(program.name);
    layer.program = &program;
  }
  if (program.matricesHeld != layer.matricesVersion) {
    const Matrix product = layer.projection.top() * layer.modelView.top();
    gl.uniformMatrix4fv(program.modelViewProjection, 1, GL_FALSE, product.m);
    program.matricesHeld = layer.matricesVersion;
  }
  if (points && program.pointSizeHeld != layer.pointSize) {
    gl.uniform1f(program.pointSize, layer.pointSize);
    program.pointSizeHeld = layer.pointSize;
  }
  if (alphaTested && program.alphaHeld != layer.alphaVersion) {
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

// Uploads `count` vertices into the vertex buffer of `gl` and draws them.
void drawPart(const Backend& gl, const Vertex* vertices, std::size_t count) {
  const auto bytes = static_cast<GLsizeiptr>(count * sizeof(Vertex));
  const bool grows = bytes > layer.bufferBytes;
  if (grows) {
    GLsizeiptr grown = kFirstBufferBytes;
    while (grown < bytes) {
      grown *= 2;
    }
    layer.bufferBytes = grown;
  }
  if (grows || gl.freshStoreEachUpload) {
    gl.bufferData(GL_ARRAY_BUFFER, layer.bufferBytes, nullptr, GL_STREAM_DRAW);
  }
  gl.bufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices);
  gl.drawArrays(drawMode(layer.batchKind), 0, static_cast<GLsizei>(count));
}

// Draws the complete primitives of the batch and empties it: one upload and one draw for each
// kDrawVertices of them. Where the backend asks for fresh stores, each part has one of its own,
// of half a megabyte at most (the size of the stores Mesa's own immediate mode draws from): on
// Mesa's software renderer a frame's stores and its scene then fit in the memory the last frame
// freed, where one store of a megabyte for 10,000 lines had glibc give memory back to the kernel
// every frame, and every frame fault it in again.
void drawBatch() {
  const auto count = static_cast<std::size_t>(layer.committed - layer.storage.get());
  if (count == 0) {
    return;
  }
  layer.framePeak = std::max(layer.framePeak, batchVertices());
  const Backend& gl = backend();
  prepareProgram();
  for (std::size_t first = 0; first < count; first += kDrawVertices) {
    drawPart(gl, layer.storage.get() + first, std::min(kDrawVertices, count - first));
  }
  // A primitive still being given (a swap inside glBegin/glEnd) moves to the front.
  const auto pending = static_cast<std::size_t>(layer.next - layer.committed);
  if (pending > 0) {
    std::memmove(layer.storage.get(), layer.committed, pending * sizeof(Vertex));
  }
  layer.committed = layer.storage.get();
  layer.next = layer.committed + pending;
}

// ---- Primitives -------------------------------------------------------------------------------

// Whether every coordinate of `count` vertices is a finite number: x - x is 0 for each, and not
// a number for infinity or not a number.
bool allFinite(const Vertex* v, std::size_t count) {
  GLfloat sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const GLfloat* p = v[i].position;
    sum += (p[0] - p[0]) + (p[1] - p[1]) + (p[2] - p[2]) + (p[3] - p[3]);
  }
  return sum == 0;
}

// Under flat shading every vertex of a primitive takes the colour of the one GL names.
void shadeFlat(Vertex* first, std::size_t count, std::size_t provoking) {
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(first[i].attributes.color, first[provoking].attributes.color, sizeof first[i].attributes.color);
  }
}

// The `count` vertices before `next` are a complete primitive. One with a vertex that is not a
// finite number (`spoilt` says so) is left out, as GL 1.1 shows nothing of it (and a GPU might
// show anything).
template <std::size_t count, std::size_t provoking>
void commit() {
  if (layer.spoilt != 0) [[unlikely]] {
    layer.next -= count;
    layer.spoilt = 0;
    return;
  }
  if (layer.shadeModel == GL_FLAT) [[unlikely]] {
    shadeFlat(layer.next - count, count, provoking);
  }
  layer.committed = layer.next;
}

// The assemblers, one per glBegin mode: each is called when its countdown reaches 0 and sets it
// again for the next primitive.
void assemblePoint() {
  commit<1, 0>();
  layer.countdown = 1;
}

void assembleLine() {
  commit<2, 1>();
  layer.countdown = 2;
}

void assembleTriangle() {
  commit<3, 2>();
  layer.countdown = 3;
}

// Two triangles on GL's diagonal, v0-v2: the four are rewritten in place into six,
// v0 v1 v2 v0 v2 v3. Flat shading takes the colour of v3 for the whole quad.
void assembleQuad() {
  layer.countdown = 4;
  Vertex* q = layer.next - 4;
  if (layer.spoilt != 0) [[unlikely]] {
    layer.next = q;
    layer.spoilt = 0;
    return;
  }
  if constexpr (kFaultQuadDiagonal) {  // v0 v1 v3 v1 v2 v3
    const Vertex v1 = q[1], v2 = q[2];
    q[2] = q[3];
    q[3] = v1;
    q[4] = v2;
    q[5] = q[2];
  } else {
    q[5] = q[3];
    q[4] = q[2];
    q[3] = q[0];
  }
  layer.next = q + 6;
  commit<6, 5>();
}

// In the modes below a vertex belongs to more than one primitive, so each primitive is checked
// for vertices that are not finite on its own.
void checkJoined(Vertex* first, std::size_t count) { layer.spoilt = allFinite(first, count) ? 0 : 1; }

// A line strip or loop as separate lines: each new vertex ends the line from the previous one,
// and a copy of it, as it was given, begins the next.
void assembleLineStrip() {
  Vertex* line = layer.next - 2;
  if (layer.assembled++ == 0) {
    layer.loopFirst = line[0];
  }
  line[2] = line[1];
  checkJoined(line, 2);
  commit<2, 1>();
  const bool leftOut = layer.next == line;
  if (leftOut) {
    line[0] = line[2];  // its end still begins the next line
  }
  layer.next = line + (leftOut ? 1 : 3);
  layer.countdown = 1;
}

// A strip, fan or polygon as separate triangles, each made of the two vertices kept from the
// last one and the new one. Copies of the two the next triangle needs follow it, taken as they
// were given; a strip's odd triangles swap their first two so that all turn the same way.
// A polygon's triangles are kept together until glEnd, which leaves all out if a vertex of it
// was not finite.
void assembleJoined() {
  Vertex* t = layer.next - 3;
  const bool strip = layer.mode == GL_TRIANGLE_STRIP;
  t[3] = strip ? t[1] : t[0];
  t[4] = t[2];
  if (strip && (layer.assembled & 1) != 0 && !kFaultStripOrder) {
    std::swap(t[0], t[1]);
  }
  ++layer.assembled;
  layer.next = t + 5;
  layer.countdown = 1;
  if (layer.mode == GL_POLYGON) {
    if (layer.shadeModel == GL_FLAT) {
      shadeFlat(t, 3, 0);  // a polygon takes the colour of its first vertex
    }
    return;  // spoilt sums the whole polygon's vertices
  }
  checkJoined(t, 3);
  if (layer.spoilt != 0) {
    t[0] = t[3], t[1] = t[4];
    layer.next = t + 2;
    layer.spoilt = 0;
    return;
  }
  if (layer.shadeModel == GL_FLAT) {
    shadeFlat(t, 3, 2);
  }
  layer.committed = t + 3;
}

// A quad strip's quads, each from the two vertices kept from the last and two new ones, v0 v1
// v3 v2 of GL's numbering, split on the diagonal from v0 as GL_QUADS are; the last two given are
// copied after them for the next quad. Flat shading takes the colour of the last given.
void assembleQuadStrip() {
  layer.countdown = 2;
  Vertex* q = layer.next - 4;  // as given: a b c d, the quad a b d c
  const Vertex c = q[2], d = q[3];
  if (!allFinite(q, 4)) {
    q[0] = c, q[1] = d;
    layer.next = q + 2;
    layer.spoilt = 0;
    return;
  }
  // a b d, a d c, then c d kept
  q[2] = d;
  q[3] = q[0];
  q[4] = d;
  q[5] = c;
  q[6] = c;
  q[7] = d;
  if (layer.shadeModel == GL_FLAT) {
    shadeFlat(q, 6, 2);
  }
  layer.spoilt = 0;
  layer.committed = q + 6;
  layer.next = q + 8;
}

void addVertexAfterGrowing(GLfloat x, GLfloat y, GLfloat z, GLfloat w);

// The vertex (x, y, z, w) with the current attributes, at the end of the batch. Whether its
// coordinates are finite is summed into `spoilt` for the assembler (w only when given: 1 is).
template <bool givenW = true>
inline void addVertex(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  Vertex* v = layer.next;
  if (v >= layer.limit) [[unlikely]] {
    addVertexAfterGrowing(x, y, z, w);
    return;
  }
  v->position[0] = x;
  v->position[1] = y;
  v->position[2] = z;
  v->position[3] = w;
  v->attributes = layer.current;
  layer.next = v + 1;
  layer.spoilt += givenW ? (x - x) + (y - y) + (z - z) + (w - w) : (x - x) + (y - y) + (z - z);
  if (--layer.countdown == 0) {
    layer.assemble();
  }
}

inline void addVertex(GLfloat x, GLfloat y, GLfloat z) { addVertex<false>(x, y, z, 1); }

// Outside glBegin/glEnd a vertex is dropped (GL leaves it undefined: nothing is drawn); inside,
// the batch grows and takes it.
[[gnu::noinline]] void addVertexAfterGrowing(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  if (!layer.inBegin) {
    return;
  }
  if (portableGlDrawTap != nullptr) [[unlikely]] {
    const GLfloat position[4] = {x, y, z, w};
    portableGlDrawTap->vertex(position, layer.current.color, layer.current.texCoord);
    if (layer.next < layer.openLimit) {
      layer.limit = layer.openLimit;  // room: stored as an untapped vertex is
      addVertex<true>(x, y, z, w);
      layer.limit = nullptr;  // the next vertex comes here again (closed or not, the batch has no limit)
      return;
    }
  }
  const std::size_t needed = batchVertices() + 1 + kAssemblyRoom;
  reallocate(std::max({needed, layer.capacity * 2, kFirstBatchVertices}));
  addVertex<true>(x, y, z, w);
  if (portableGlDrawTap != nullptr) [[unlikely]] {
    layer.limit = nullptr;
  }
}

// How each glBegin mode is taken: its assembler, the vertices of its first primitive, and what
// the batch draws it as. Indexed by the mode, GL_POINTS (0) to GL_POLYGON (9).
struct Mode {
  void (*assemble)();
  int countdown;
  Batch kind;
};
constexpr Mode kModes[] = {
    {assemblePoint, 1, Batch::Points},        {assembleLine, 2, Batch::Lines},
    {assembleLineStrip, 2, Batch::Lines},     {assembleLineStrip, 2, Batch::Lines},
    {assembleTriangle, 3, Batch::Triangles},  {assembleJoined, 3, Batch::Triangles},
    {assembleJoined, 3, Batch::Triangles},    {assembleQuad, 4, Batch::Triangles},
    {assembleQuadStrip, 4, Batch::Triangles}, {assembleJoined, 3, Batch::Triangles},
};
static_assert(GL_POINTS == 0 && GL_LINE_LOOP == 2 && GL_LINE_STRIP == 3 && GL_POLYGON == 9);

// ---- Matrices ---------------------------------------------------------------------------------

MatrixStack& currentStack() { return layer.matrixMode == GL_PROJECTION ? layer.projection : layer.modelView; }

// Makes `m` the current matrix; what is batched was given under the old one.
void replaceCurrent(const Matrix& m) {
  if (refusedInsideBegin()) {
    return;
  }
  drawBatch();
  currentStack().top() = m;
  ++layer.matricesVersion;
}

// Multiplies the current matrix by `m` on the right, as every GL matrix call does.
void multiplyCurrent(const Matrix& m) {
  if (refusedInsideBegin()) {
    return;
  }
  replaceCurrent(currentStack().top() * m);
}

template <typename Number>
Matrix matrixFrom(const Number* m) {
  Matrix matrix;
  for (int i = 0; i < 16; ++i) {
    matrix.m[i] = static_cast<GLfloat>(m[i]);
  }
  return matrix;
}

void translate(GLfloat x, GLfloat y, GLfloat z) {
  Matrix translation;
  translation.m[12] = x;
  translation.m[13] = y;
  translation.m[14] = z;
  multiplyCurrent(translation);
}

void scale(GLfloat x, GLfloat y, GLfloat z) {
  Matrix scaling;
  scaling.m[0] = x;
  scaling.m[5] = y;
  scaling.m[10] = z;
  multiplyCurrent(scaling);
}

void rotate(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  // GL's rotation by the angle about the axis (x, y, z), normalised first. About a coordinate
  // axis the entries that are 0 or 1 are set so, not computed as (1 - c) + c and the like.
  const GLfloat s = std::sin(static_cast<GLfloat>(angle * kRadiansPerDegree));
  const GLfloat c = std::cos(static_cast<GLfloat>(angle * kRadiansPerDegree));
  Matrix rotation;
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
  multiplyCurrent(rotation);
}

// GL's parallel projection of the box from (left, bottom, -near) to (right, top, -far), in float.
void ortho(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear, GLfloat zFar) {
  if (left == right || bottom == top || zNear == zFar) {
    setError(GL_INVALID_VALUE);
    return;
  }
  Matrix m;
  m.m[0] = 2 / (right - left);
  m.m[5] = 2 / (top - bottom);
  m.m[10] = -2 / (zFar - zNear);
  m.m[12] = -(right + left) / (right - left);
  m.m[13] = -(top + bottom) / (top - bottom);
  m.m[14] = -(zFar + zNear) / (zFar - zNear);
  multiplyCurrent(m);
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

// The values each call takes, as GL 1.1 lists them (filters and wraps only those drawn here).
// Its blend factors: a source may not be a source colour, a destination may not be a
// destination colour nor the saturate.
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

// Written so that it compiles to a maximum and a minimum, with no branch (not a number gives 0).
inline GLfloat clamped(GLfloat value) {
  const GLfloat atLeastZero = value > 0 ? value : 0;
  return atLeastZero < 1 ? atLeastZero : 1;
}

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
    case GL_CULL_FACE:
      return &layer.cullFace;
    case GL_SCISSOR_TEST:
      return &layer.scissorTest;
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

Texture& boundTexture() { return layer.textures[layer.bound]; }

// The index in `textures` of the object called `name`, or textures.size() for none.
std::size_t findTexture(GLuint name) {
  if (name == 0) {
    return 0;
  }
  const auto found = layer.textureIndex.find(name);
  return found == layer.textureIndex.end() ? layer.textures.size() : found->second;
}

// ---- State read back ----------------------------------------------------------------------------

// What glGet answers for `pname`: up to 16 values, as GL keeps them. Colours and depths are
// `normalized`: glGetIntegerv maps their [0, 1] onto the whole range of an integer.
struct StateValues {
  double values[16] = {};
  int count = 0;  // 0 for a name not kept here
  bool normalized = false;
};

StateValues stateOf(GLenum pname) {
  StateValues s;
  auto set = [&s](std::initializer_list<double> values) {
    for (double value : values) {
      s.values[s.count++] = value;
    }
  };
  auto matrix = [&s](const Matrix& m) {
    for (GLfloat value : m.m) {
      s.values[s.count++] = value;
    }
  };
  auto window = [&s](GLenum name, bool set, const GLint(&box)[4]) {
    GLint values[4] = {box[0], box[1], box[2], box[3]};
    if (!set) {
      backend().getIntegerv(name, values);  // the window's own, set by the platform
    }
    for (GLint value : values) {
      s.values[s.count++] = value;
    }
  };
  const Attributes& c = layer.current;
  switch (pname) {
    case GL_MATRIX_MODE:
      set({static_cast<double>(layer.matrixMode)});
      break;
    case GL_MODELVIEW_MATRIX:
      matrix(layer.modelView.top());
      break;
    case GL_PROJECTION_MATRIX:
      matrix(layer.projection.top());
      break;
    case GL_MODELVIEW_STACK_DEPTH:
      set({static_cast<double>(layer.modelView.depth)});
      break;
    case GL_PROJECTION_STACK_DEPTH:
      set({static_cast<double>(layer.projection.depth)});
      break;
    case GL_MAX_MODELVIEW_STACK_DEPTH:
    case GL_MAX_PROJECTION_STACK_DEPTH:
      set({kMaxStackDepth});
      break;
    case GL_CURRENT_COLOR:
      set({c.color[0], c.color[1], c.color[2], c.color[3]}), s.normalized = true;
      break;
    case GL_CURRENT_TEXTURE_COORDS:
      set({c.texCoord[0], c.texCoord[1], 0, 1});
      break;
    case GL_CURRENT_NORMAL:
      set({layer.normal[0], layer.normal[1], layer.normal[2]});
      break;
    case GL_COLOR_CLEAR_VALUE:
      set({layer.clearColor[0], layer.clearColor[1], layer.clearColor[2], layer.clearColor[3]});
      s.normalized = true;
      break;
    case GL_DEPTH_CLEAR_VALUE:
      set({layer.clearDepth}), s.normalized = true;
      break;
    case GL_VIEWPORT:
      window(GL_VIEWPORT, layer.viewportSet, layer.viewport);
      break;
    case GL_SCISSOR_BOX:
      window(GL_SCISSOR_BOX, layer.scissorSet, layer.scissor);
      break;
    case GL_BLEND:
      set({layer.blend ? 1.0 : 0.0});
      break;
    case GL_BLEND_SRC:
      set({static_cast<double>(layer.blendSource)});
      break;
    case GL_BLEND_DST:
      set({static_cast<double>(layer.blendDestination)});
      break;
    case GL_DEPTH_TEST:
      set({layer.depthTest ? 1.0 : 0.0});
      break;
    case GL_DEPTH_FUNC:
      set({static_cast<double>(layer.depthFunc)});
      break;
    case GL_DEPTH_WRITEMASK:
      set({layer.depthMask ? 1.0 : 0.0});
      break;
    case GL_ALPHA_TEST:
      set({layer.alphaTest ? 1.0 : 0.0});
      break;
    case GL_ALPHA_TEST_FUNC:
      set({static_cast<double>(layer.alphaFunc)});
      break;
    case GL_ALPHA_TEST_REF:
      set({layer.alphaReference}), s.normalized = true;
      break;
    case GL_TEXTURE_2D:
      set({layer.texture2D ? 1.0 : 0.0});
      break;
    case GL_TEXTURE_BINDING_2D:
      set({static_cast<double>(boundTexture().name)});
      break;
    case GL_CULL_FACE:
      set({layer.cullFace ? 1.0 : 0.0});
      break;
    case GL_CULL_FACE_MODE:
      set({static_cast<double>(layer.cullFaceMode)});
      break;
    case GL_FRONT_FACE:
      set({static_cast<double>(layer.frontFace)});
      break;
    case GL_SCISSOR_TEST:
      set({layer.scissorTest ? 1.0 : 0.0});
      break;
    case GL_SHADE_MODEL:
      set({static_cast<double>(layer.shadeModel)});
      break;
    case GL_POINT_SIZE:
      set({layer.pointSize});
      break;
    case GL_LINE_WIDTH:
      set({layer.lineWidth});
      break;
    case GL_COLOR_MATERIAL_FACE:
      set({static_cast<double>(layer.colorMaterialFace)});
      break;
    case GL_COLOR_MATERIAL_PARAMETER:
      set({static_cast<double>(layer.colorMaterialMode)});
      break;
    case GL_UNPACK_ALIGNMENT:
      set({static_cast<double>(layer.unpackAlignment)});
      break;
    case GL_PACK_ALIGNMENT:
      set({static_cast<double>(layer.packAlignment)});
      break;
    case GL_MAX_TEXTURE_SIZE:
      set({kMaxTextureSize});
      break;
    default:
      break;
  }
  return s;
}

// Runs glGet for `pname` into `out`, each value converted by `convert`.
template <typename Value, typename Convert>
void getState(GLenum pname, Value* out, Convert convert) {
  if (refusedInsideBegin()) {
    return;
  }
  const StateValues s = stateOf(pname);
  if (s.count == 0) {
    setError(GL_INVALID_ENUM);
    return;
  }
  for (int i = 0; i < s.count; ++i) {
    out[i] = convert(s.values[i], s.normalized);
  }
}

}  // namespace

void flush() {
  drawBatch();
  watchFrame();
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

// ---- glBegin / glEnd ------------------------------------------------------------------------------

namespace portableGl {
namespace {

// Starts taking the vertices of `mode`, which the batch can hold as they come.
inline void begin(GLenum mode) {
  const Mode& taken = kModes[mode];
  layer.inBegin = true;
  layer.mode = mode;
  layer.assemble = taken.assemble;
  layer.countdown = taken.countdown;
  layer.assembled = 0;
  openBatch();
}

// glBegin when it refuses the call, must draw the batch first (a primitive of another kind), or
// finds no batch yet.
[[gnu::noinline]] void beginAfterChecks(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (mode > GL_POLYGON) {
    setError(GL_INVALID_ENUM);
    return;
  }
  if (kModes[mode].kind != layer.batchKind) {
    drawBatch();
    layer.batchKind = kModes[mode].kind;
  }
  if (layer.capacity == 0) {
    reallocate(kFirstBatchVertices);
  }
  if (portableGlDrawTap != nullptr) {
    portableGlDrawTap->begin(mode);  // a glBegin the layer takes, its state still readable
  }
  begin(mode);
  if (portableGlDrawTap != nullptr) {
    layer.limit = nullptr;  // every vertex through addVertexAfterGrowing, which tells the tap
  }
}

// glEnd of a line loop, which draws its closing line, or of a polygon, whose triangles are
// complete only now; or outside glBegin/glEnd.
[[gnu::noinline]] void endAfterChecks() {
  if (!layer.inBegin) {
    setError(GL_INVALID_OPERATION);
    return;
  }
  if (layer.mode == GL_LINE_LOOP && layer.assembled > 0) {
    // The closing line, from the last vertex (kept as the next line's start) to the first.
    layer.next = layer.committed + 1;
    *layer.next++ = layer.loopFirst;
    checkJoined(layer.next - 2, 2);
    commit<2, 1>();
  } else if (layer.mode == GL_POLYGON && layer.assembled > 0 && layer.spoilt == 0) {
    layer.committed = layer.next - 2;  // every triangle, without the two kept for a next one
  }
  layer.next = layer.committed;
  layer.spoilt = 0;
  layer.inBegin = false;
  closeBatch();
}

}  // namespace
}  // namespace portableGl

void glBegin(GLenum mode) {
  using namespace portableGl;
  if (layer.inBegin || mode > GL_POLYGON || kModes[mode].kind != layer.batchKind || layer.capacity == 0 ||
      portableGlDrawTap != nullptr) [[unlikely]] {
    beginAfterChecks(mode);
    return;
  }
  begin(mode);
}

void glEnd() {
  using namespace portableGl;
  if (!layer.inBegin || layer.mode == GL_LINE_LOOP || layer.mode == GL_POLYGON) [[unlikely]] {
    endAfterChecks();
    return;
  }
  layer.next = layer.committed;  // an unfinished primitive draws nothing
  layer.spoilt = 0;
  layer.inBegin = false;
  closeBatch();
}

// ---- The vertex and its attributes ----------------------------------------------------------------

namespace {

using portableGl::addVertex;

// GL's conversion of a signed integer colour component of `bits` bits to [-1, 1].
template <int bits>
GLfloat signedColor(long long value) {
  constexpr double kLevels = static_cast<double>((1ULL << bits) - 1);  // steps from -1 to 1
  return static_cast<GLfloat>((2.0 * static_cast<double>(value) + 1.0) / kLevels);
}
constexpr GLfloat kUnsignedByteLevels = 255;  // steps from 0 to 1 of an unsigned byte component

// The current colour is kept as given, as GL 1.1 keeps it; the shader clamps it per vertex.
inline void setColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  GLfloat* color = layer.current.color;
  color[0] = red, color[1] = green, color[2] = blue, color[3] = alpha;
}

GLfloat f(GLdouble value) { return static_cast<GLfloat>(value); }
GLfloat f(GLint value) { return static_cast<GLfloat>(value); }
GLfloat f(GLshort value) { return static_cast<GLfloat>(value); }

}  // namespace

void glVertex2f(GLfloat x, GLfloat y) { addVertex(x, y, 0); }
void glVertex2d(GLdouble x, GLdouble y) { addVertex(f(x), f(y), 0); }
void glVertex2i(GLint x, GLint y) { addVertex(f(x), f(y), 0); }
void glVertex2s(GLshort x, GLshort y) { addVertex(f(x), f(y), 0); }
void glVertex2fv(const GLfloat* v) { addVertex(v[0], v[1], 0); }
void glVertex2dv(const GLdouble* v) { addVertex(f(v[0]), f(v[1]), 0); }
void glVertex2iv(const GLint* v) { addVertex(f(v[0]), f(v[1]), 0); }
void glVertex2sv(const GLshort* v) { addVertex(f(v[0]), f(v[1]), 0); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { addVertex(x, y, z); }
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) { addVertex(f(x), f(y), f(z)); }
void glVertex3i(GLint x, GLint y, GLint z) { addVertex(f(x), f(y), f(z)); }
void glVertex3s(GLshort x, GLshort y, GLshort z) { addVertex(f(x), f(y), f(z)); }
void glVertex3fv(const GLfloat* v) { addVertex(v[0], v[1], v[2]); }
void glVertex3dv(const GLdouble* v) { addVertex(f(v[0]), f(v[1]), f(v[2])); }
void glVertex3iv(const GLint* v) { addVertex(f(v[0]), f(v[1]), f(v[2])); }
void glVertex3sv(const GLshort* v) { addVertex(f(v[0]), f(v[1]), f(v[2])); }
void glVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { addVertex(x, y, z, w); }
void glVertex4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w) { addVertex(f(x), f(y), f(z), f(w)); }
void glVertex4i(GLint x, GLint y, GLint z, GLint w) { addVertex(f(x), f(y), f(z), f(w)); }
void glVertex4s(GLshort x, GLshort y, GLshort z, GLshort w) { addVertex(f(x), f(y), f(z), f(w)); }
void glVertex4fv(const GLfloat* v) { addVertex(v[0], v[1], v[2], v[3]); }
void glVertex4dv(const GLdouble* v) { addVertex(f(v[0]), f(v[1]), f(v[2]), f(v[3])); }
void glVertex4iv(const GLint* v) { addVertex(f(v[0]), f(v[1]), f(v[2]), f(v[3])); }
void glVertex4sv(const GLshort* v) { addVertex(f(v[0]), f(v[1]), f(v[2]), f(v[3])); }

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { setColor(red, green, blue, 1); }
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) { setColor(red, green, blue, alpha); }
void glColor3fv(const GLfloat* v) { setColor(v[0], v[1], v[2], 1); }
void glColor4fv(const GLfloat* v) { setColor(v[0], v[1], v[2], v[3]); }
void glColor3d(GLdouble red, GLdouble green, GLdouble blue) { setColor(f(red), f(green), f(blue), 1); }
void glColor4d(GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha) {
  setColor(f(red), f(green), f(blue), f(alpha));
}
void glColor3dv(const GLdouble* v) { setColor(f(v[0]), f(v[1]), f(v[2]), 1); }
void glColor4dv(const GLdouble* v) { setColor(f(v[0]), f(v[1]), f(v[2]), f(v[3])); }
void glColor3ub(GLubyte red, GLubyte green, GLubyte blue) {
  setColor(red / kUnsignedByteLevels, green / kUnsignedByteLevels, blue / kUnsignedByteLevels, 1);
}
void glColor4ub(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
  setColor(red / kUnsignedByteLevels, green / kUnsignedByteLevels, blue / kUnsignedByteLevels,
           alpha / kUnsignedByteLevels);
}
void glColor3ubv(const GLubyte* v) { glColor3ub(v[0], v[1], v[2]); }
void glColor4ubv(const GLubyte* v) { glColor4ub(v[0], v[1], v[2], v[3]); }
void glColor3i(GLint red, GLint green, GLint blue) {
  setColor(signedColor<32>(red), signedColor<32>(green), signedColor<32>(blue), 1);
}
void glColor4i(GLint red, GLint green, GLint blue, GLint alpha) {
  setColor(signedColor<32>(red), signedColor<32>(green), signedColor<32>(blue), signedColor<32>(alpha));
}
void glColor3iv(const GLint* v) { glColor3i(v[0], v[1], v[2]); }
void glColor4iv(const GLint* v) { glColor4i(v[0], v[1], v[2], v[3]); }
void glColor3s(GLshort red, GLshort green, GLshort blue) {
  setColor(signedColor<16>(red), signedColor<16>(green), signedColor<16>(blue), 1);
}
void glColor4s(GLshort red, GLshort green, GLshort blue, GLshort alpha) {
  setColor(signedColor<16>(red), signedColor<16>(green), signedColor<16>(blue), signedColor<16>(alpha));
}
void glColor3sv(const GLshort* v) { glColor3s(v[0], v[1], v[2]); }
void glColor4sv(const GLshort* v) { glColor4s(v[0], v[1], v[2], v[3]); }

// Texture coordinates: s and t are what a 2D texture reads; an r given is not kept.
void glTexCoord2f(GLfloat s, GLfloat t) {
  layer.current.texCoord[0] = s;
  layer.current.texCoord[1] = t;
}
void glTexCoord1f(GLfloat s) { glTexCoord2f(s, 0); }
void glTexCoord1d(GLdouble s) { glTexCoord2f(f(s), 0); }
void glTexCoord1i(GLint s) { glTexCoord2f(f(s), 0); }
void glTexCoord1s(GLshort s) { glTexCoord2f(f(s), 0); }
void glTexCoord2d(GLdouble s, GLdouble t) { glTexCoord2f(f(s), f(t)); }
void glTexCoord2i(GLint s, GLint t) { glTexCoord2f(f(s), f(t)); }
void glTexCoord2s(GLshort s, GLshort t) { glTexCoord2f(f(s), f(t)); }
void glTexCoord2fv(const GLfloat* v) { glTexCoord2f(v[0], v[1]); }
void glTexCoord2dv(const GLdouble* v) { glTexCoord2f(f(v[0]), f(v[1])); }
void glTexCoord2iv(const GLint* v) { glTexCoord2f(f(v[0]), f(v[1])); }
void glTexCoord2sv(const GLshort* v) { glTexCoord2f(f(v[0]), f(v[1])); }
void glTexCoord3f(GLfloat s, GLfloat t, GLfloat) { glTexCoord2f(s, t); }
void glTexCoord3d(GLdouble s, GLdouble t, GLdouble) { glTexCoord2f(f(s), f(t)); }
void glTexCoord3fv(const GLfloat* v) { glTexCoord2f(v[0], v[1]); }
void glTexCoord3dv(const GLdouble* v) { glTexCoord2f(f(v[0]), f(v[1])); }

// The normal is kept for glGet only: lighting is not drawn here.
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { layer.normal[0] = x, layer.normal[1] = y, layer.normal[2] = z; }
void glNormal3d(GLdouble x, GLdouble y, GLdouble z) { glNormal3f(f(x), f(y), f(z)); }
void glNormal3fv(const GLfloat* v) { glNormal3f(v[0], v[1], v[2]); }
void glNormal3dv(const GLdouble* v) { glNormal3f(f(v[0]), f(v[1]), f(v[2])); }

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

void glLoadIdentity() { portableGl::replaceCurrent(portableGl::Matrix{}); }
void glLoadMatrixf(const GLfloat* m) { portableGl::replaceCurrent(portableGl::matrixFrom(m)); }
void glLoadMatrixd(const GLdouble* m) { portableGl::replaceCurrent(portableGl::matrixFrom(m)); }
void glMultMatrixf(const GLfloat* m) { portableGl::multiplyCurrent(portableGl::matrixFrom(m)); }
void glMultMatrixd(const GLdouble* m) { portableGl::multiplyCurrent(portableGl::matrixFrom(m)); }

void glPushMatrix() {
  if (refusedInsideBegin()) {
    return;
  }
  portableGl::MatrixStack& stack = portableGl::currentStack();
  if (stack.depth == portableGl::kMaxStackDepth) {
    setError(GL_STACK_OVERFLOW);
    return;
  }
  stack.matrices[stack.depth] = stack.top();  // the current matrix is unchanged
  ++stack.depth;
}

void glPopMatrix() {
  if (refusedInsideBegin()) {
    return;
  }
  portableGl::MatrixStack& stack = portableGl::currentStack();
  if (stack.depth == 1) {
    setError(GL_STACK_UNDERFLOW);
    return;
  }
  portableGl::drawBatch();
  const portableGl::Matrix popped = stack.top();
  --stack.depth;
  if constexpr (portableGl::kFaultPopMatrixOff) {
    stack.top() = popped;
  }
  ++layer.matricesVersion;
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { portableGl::translate(x, y, z); }
void glTranslated(GLdouble x, GLdouble y, GLdouble z) { portableGl::translate(f(x), f(y), f(z)); }
void glScalef(GLfloat x, GLfloat y, GLfloat z) { portableGl::scale(x, y, z); }
void glScaled(GLdouble x, GLdouble y, GLdouble z) { portableGl::scale(f(x), f(y), f(z)); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { portableGl::rotate(angle, x, y, z); }
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) { portableGl::rotate(f(angle), f(x), f(y), f(z)); }

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  if (refusedInsideBegin()) {
    return;
  }
  portableGl::ortho(f(left), f(right), f(bottom), f(top), f(zNear), f(zFar));
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  if (refusedInsideBegin()) {
    return;
  }
  // GL's perspective projection of the frustum whose near face runs from (left, bottom) to
  // (right, top) at -zNear, computed in float.
  const GLfloat l = f(left), r = f(right), b = f(bottom), t = f(top), n = f(zNear), fa = f(zFar);
  if (n <= 0 || fa <= 0 || l == r || b == t || n == fa) {
    setError(GL_INVALID_VALUE);
    return;
  }
  portableGl::Matrix m;
  m.m[0] = 2 * n / (r - l);
  m.m[5] = 2 * n / (t - b);
  m.m[8] = (r + l) / (r - l);
  m.m[9] = (t + b) / (t - b);
  m.m[10] = -(fa + n) / (fa - n);
  m.m[11] = -1;
  m.m[14] = -(2 * fa * n) / (fa - n);
  m.m[15] = 0;
  portableGl::multiplyCurrent(m);
}

void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
  glOrtho(left, right, bottom, top, -1, 1);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  // GLU's matrix: f = cot(fovy / 2) over the aspect and f, and the depth rows that map zNear
  // and zFar to -1 and 1. Left unchanged where it is not defined, as GLU does.
  if constexpr (portableGl::kFaultNearPlane) {
    zNear *= portableGl::kFaultNearPlaneFactor;
  }
  const double half = fovy / 2 * portableGl::kRadiansPerDegree;
  const double sine = std::sin(half);
  const double depth = zFar - zNear;
  if (depth == 0 || sine == 0 || aspect == 0) {
    return;
  }
  const double cot = std::cos(half) / sine;
  portableGl::Matrix perspective;  // computed in double, as GLU does, and rounded to float
  GLfloat* m = perspective.m;
  m[0] = f(cot / aspect);
  m[5] = f(cot);
  m[10] = f(-(zFar + zNear) / depth);
  m[11] = -1;
  m[14] = f(-2 * zNear * zFar / depth);
  m[15] = 0;
  portableGl::multiplyCurrent(perspective);
}

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ,
               GLdouble upX, GLdouble upY, GLdouble upZ) {
  // GLU's view: forward f from the eye to the centre, side s = f x up, and u = s x f, each
  // normalised, in float; then the eye moved to the origin. Unchanged where f or s is nothing.
  GLfloat forward[3] = {f(centerX - eyeX), f(centerY - eyeY), f(centerZ - eyeZ)};
  const GLfloat up[3] = {f(upX), f(upY), f(upZ)};
  auto normalise = [](GLfloat* v) {
    const GLfloat length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0) {
      v[0] /= length, v[1] /= length, v[2] /= length;
    }
    return length != 0;
  };
  auto cross = [](const GLfloat* a, const GLfloat* b, GLfloat* c) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
  };
  if (refusedInsideBegin() || !normalise(forward)) {
    return;
  }
  GLfloat side[3];
  cross(forward, up, side);
  if (!normalise(side)) {
    return;
  }
  GLfloat upward[3];
  cross(side, forward, upward);
  portableGl::Matrix view;
  GLfloat* m = view.m;  // rows s, u, -f
  m[0] = side[0], m[4] = side[1], m[8] = side[2];
  m[1] = upward[0], m[5] = upward[1], m[9] = upward[2];
  m[2] = -forward[0], m[6] = -forward[1], m[10] = -forward[2];
  portableGl::multiplyCurrent(view);
  glTranslated(-eyeX, -eyeY, -eyeZ);
}

// ---- Fixed-function state ------------------------------------------------------------------

void glEnable(GLenum cap) { portableGl::setCapability(cap, true); }
void glDisable(GLenum cap) { portableGl::setCapability(cap, false); }

GLboolean glIsEnabled(GLenum cap) {
  if (refusedInsideBegin()) {
    return GL_FALSE;
  }
  const bool* state = portableGl::capability(cap);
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

void glDepthMask(GLboolean flag) {
  if (refusedInsideBegin()) {
    return;
  }
  const bool on = flag != GL_FALSE;
  if (on == layer.depthMask) {
    return;
  }
  portableGl::drawBatch();
  layer.depthMask = on;
  portableGl::backend().depthMask(on ? GL_TRUE : GL_FALSE);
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

void glCullFace(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (!portableGl::isOneOf(mode, portableGl::kFaces)) {
    setError(GL_INVALID_ENUM);
    return;
  }
  portableGl::drawBatch();
  layer.cullFaceMode = mode;
  portableGl::backend().cullFace(mode);
}

void glFrontFace(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (mode != GL_CW && mode != GL_CCW) {
    setError(GL_INVALID_ENUM);
    return;
  }
  portableGl::drawBatch();
  layer.frontFace = mode;
  portableGl::backend().frontFace(mode);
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
  portableGl::drawBatch();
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
  portableGl::drawBatch();
  layer.lineWidth = width;
  portableGl::backend().lineWidth(width);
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

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (refusedInsideBegin()) {
    return;
  }
  if (width < 0 || height < 0) {
    setError(GL_INVALID_VALUE);
    return;
  }
  portableGl::drawBatch();
  layer.scissorSet = true;
  layer.scissor[0] = x, layer.scissor[1] = y, layer.scissor[2] = width, layer.scissor[3] = height;
  portableGl::backend().scissor(x, y, width, height);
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
  layer.clearDepth = portableGl::clamped(f(depth));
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

// ---- Finishing, errors and state read back ---------------------------------------------------------

void glFlush() {
  if (refusedInsideBegin()) {
    return;
  }
  portableGl::drawBatch();
  portableGl::backend().flush();
}

void glFinish() {
  if (refusedInsideBegin()) {
    return;
  }
  portableGl::drawBatch();
  portableGl::backend().finish();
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

void glGetDoublev(GLenum pname, GLdouble* values) {
  portableGl::getState(pname, values, [](double value, bool) { return value; });
}

void glGetFloatv(GLenum pname, GLfloat* values) {
  portableGl::getState(pname, values, [](double value, bool) { return static_cast<GLfloat>(value); });
}

void glGetIntegerv(GLenum pname, GLint* values) {
  // Colours and depths take [0, 1] to the whole range of an integer; the rest are rounded.
  constexpr double kLargestInteger = 2147483647.0;  // 2^31 - 1
  portableGl::getState(pname, values, [](double value, bool normalized) {
    return static_cast<GLint>(normalized ? std::lround(value * kLargestInteger) : std::lround(value));
  });
}

void glGetBooleanv(GLenum pname, GLboolean* values) {
  portableGl::getState(pname, values, [](double value, bool) -> GLboolean { return value != 0 ? GL_TRUE : GL_FALSE; });
}

const GLubyte* glGetString(GLenum name) {
  if (refusedInsideBegin()) {
    return nullptr;
  }
  auto text = [](const char* s) { return reinterpret_cast<const GLubyte*>(s); };
  switch (name) {
    case GL_VENDOR:
    case GL_RENDERER:
      return portableGl::backend().getString(name);  // the real GL's, which does the drawing
    case GL_VERSION:
      if (layer.version.empty()) {
        const GLubyte* real = portableGl::backend().getString(GL_VERSION);
        layer.version =
            std::string("1.1 portable-gl, on ") + (real != nullptr ? reinterpret_cast<const char*>(real) : "");
      }
      return text(layer.version.c_str());
    case GL_EXTENSIONS:
      return text("");  // none
    default:
      setError(GL_INVALID_ENUM);
      return nullptr;
  }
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
    while (layer.textureIndex.contains(layer.nextTextureName)) {  // bound without being generated
      ++layer.nextTextureName;
    }
    textures[i] = layer.nextTextureName++;
  }
}

namespace {

// glBindTexture of another name than the bound one, or refused.
[[gnu::noinline]] void bindAfterChecks(GLenum target, GLuint name) {
  if (refusedInsideBegin()) {
    return;
  }
  if (target != GL_TEXTURE_2D) {
    setError(GL_INVALID_ENUM);
    return;
  }
  std::size_t index = portableGl::findTexture(name);
  if (index == layer.textures.size()) {
    layer.textures.emplace_back();  // binding a new name makes its texture object
    layer.textures.back().name = name;
    layer.textureIndex.emplace(name, index);
  }
  portableGl::drawBatch();
  layer.bound = index;
}

}  // namespace

void glBindTexture(GLenum target, GLuint name) {
  // Binding the bound texture again, as the programs do for every square, changes nothing.
  if (target != GL_TEXTURE_2D || layer.inBegin || layer.textures[layer.bound].name != name) [[unlikely]] {
    bindAfterChecks(target, name);
  }
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
  if (refusedInsideBegin()) {
    return;
  }
  if (n < 0) {
    setError(GL_INVALID_VALUE);
    return;
  }
  for (GLsizei i = 0; i < n; ++i) {
    const std::size_t index = portableGl::findTexture(names[i]);
    if (names[i] == 0 || index == layer.textures.size()) {
      continue;  // the default texture and names of no texture are passed over, as GL does
    }
    if (index == layer.bound) {
      portableGl::drawBatch();  // drawn with it first; the binding falls back to the default
      layer.bound = 0;
    }
    portableGl::Texture& texture = layer.textures[index];
    if (texture.backendName != 0) {
      if (layer.backendBound == texture.backendName) {
        layer.backendBound = 0;
      }
      layer.gl->deleteTextures(1, &texture.backendName);
    }
    // The last object takes the freed place, so every index stays in one piece.
    layer.textureIndex.erase(texture.name);
    const std::size_t last = layer.textures.size() - 1;
    if (index != last) {
      texture = std::move(layer.textures[last]);
      layer.textureIndex[texture.name] = index;
      if (layer.bound == last) {
        layer.bound = index;
      }
    }
    layer.textures.pop_back();
  }
}

GLboolean glIsTexture(GLuint name) {
  if (refusedInsideBegin()) {
    return GL_FALSE;
  }
  return name != 0 && layer.textureIndex.contains(name) ? GL_TRUE : GL_FALSE;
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
