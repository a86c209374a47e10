// The layer's pipeline on the real GL: its shader programs, starting on a context and starting
// again on a restored one, the batch's storage, and the draws that send the batch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "portable-gl/layer.h"
#include "portable-gl/shaders.h"

namespace portableGl {

Layer layer;

namespace {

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

// ---- The batch's storage ----------------------------------------------------------------------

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

}  // namespace

// The real GL, with the layer's buffer and state on it.
const Backend& backend() {
  if (!layer.started) {
    start();
  }
  return *layer.gl;
}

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

// Draws the complete primitives of a batch that has some, and empties it: one upload and one draw
// for each kDrawVertices of them. Where the backend asks for fresh stores, each part has one of its
// own, of half a megabyte at most (the size of the stores Mesa's own immediate mode draws from), so
// that on Mesa's software renderer a frame's stores and its scene fit in the memory the last frame
// freed, and glibc does not give memory back to the kernel every frame to fault it in again.
void drawBatchNow() {
  const auto count = static_cast<std::size_t>(layer.committed - layer.storage.get());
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

void flush() {
  drawBatch();
  watchFrame();
}

void useBackend(const Backend& gl) {
  layer = Layer{};
  layer.gl = &gl;
}

}  // namespace portableGl

using namespace portableGl;

extern "C" void portableGlContextRestored() {
  // The objects of the lost context are gone with it: make them all again.
  for (Texture& texture : layer.textures) {
    texture.backendName = 0;
  }
  layer.started = false;
  backend();
}

void glFlush() {
  if (refusedInsideBegin()) {
    return;
  }
  drawBatch();
  backend().flush();
}

void glFinish() {
  if (refusedInsideBegin()) {
    return;
  }
  drawBatch();
  backend().finish();
}
