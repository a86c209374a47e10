// The one door from the immediate-mode layer to a real GL: the OpenGL ES 2.0 / WebGL 1 calls it
// needs, as a table of function pointers that each platform piece fills in.
#pragma once

#include <GL/gl.h>

namespace portableGl {

// Every call the layer makes on the real GL goes through one of these. Nothing here is beyond
// OpenGL ES 2.0, so the same table serves desktop GL, a browser's WebGL and test stand-ins.
struct Backend {
  // Put before every shader's source: the version line and, where needed, precisions.
  const char* shaderPrelude;
  // Whether each upload first gives the vertex buffer a fresh store (glBufferData with no data), so
  // that the GL never has to keep the store the last draw reads while the next upload overwrites
  // it. WebGL would clear a fresh store first, for nothing.
  bool freshStoreEachUpload;

  // Fixed-function state that ES 2.0 still has
  void (*enable)(GLenum cap);
  void (*disable)(GLenum cap);
  void (*blendFunc)(GLenum source, GLenum destination);
  void (*depthFunc)(GLenum func);
  void (*viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
  void (*clearColor)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
  void (*clearDepthf)(GLfloat depth);
  void (*clear)(GLbitfield mask);
  void (*pixelStorei)(GLenum pname, GLint param);
  GLenum (*getError)();
  void (*depthMask)(GLboolean flag);
  void (*cullFace)(GLenum mode);
  void (*frontFace)(GLenum mode);
  void (*scissor)(GLint x, GLint y, GLsizei width, GLsizei height);
  void (*lineWidth)(GLfloat width);
  void (*flush)();
  void (*finish)();
  // Read only for the window's own initial viewport and scissor box, and the GL's names
  void (*getIntegerv)(GLenum pname, GLint* values);
  const GLubyte* (*getString)(GLenum name);

  // Shaders and their uniforms
  GLuint (*createShader)(GLenum type);
  void (*shaderSource)(GLuint shader, GLsizei count, const GLchar* const* sources, const GLint* lengths);
  void (*compileShader)(GLuint shader);
  void (*getShaderiv)(GLuint shader, GLenum pname, GLint* value);
  void (*getShaderInfoLog)(GLuint shader, GLsizei size, GLsizei* length, GLchar* log);
  void (*deleteShader)(GLuint shader);
  GLuint (*createProgram)();
  void (*attachShader)(GLuint program, GLuint shader);
  void (*bindAttribLocation)(GLuint program, GLuint index, const GLchar* name);
  void (*linkProgram)(GLuint program);
  void (*getProgramiv)(GLuint program, GLenum pname, GLint* value);
  void (*getProgramInfoLog)(GLuint program, GLsizei size, GLsizei* length, GLchar* log);
  void (*useProgram)(GLuint program);
  GLint (*getUniformLocation)(GLuint program, const GLchar* name);
  void (*uniform1i)(GLint location, GLint value);
  void (*uniform1f)(GLint location, GLfloat value);
  void (*uniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);

  // The one vertex buffer and its draws
  void (*genBuffers)(GLsizei n, GLuint* buffers);
  void (*bindBuffer)(GLenum target, GLuint buffer);
  void (*bufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
  void (*bufferSubData)(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
  void (*enableVertexAttribArray)(GLuint index);
  void (*vertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                              const void* offset);
  void (*drawArrays)(GLenum mode, GLint first, GLsizei count);

  // Texture objects
  void (*genTextures)(GLsizei n, GLuint* textures);
  void (*deleteTextures)(GLsizei n, const GLuint* textures);
  void (*bindTexture)(GLenum target, GLuint texture);
  void (*texParameteri)(GLenum target, GLenum pname, GLint param);
  void (*texImage2D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                     GLenum format, GLenum type, const void* pixels);
};

// The table of the platform piece linked into the program (native, web or null). Filled on the
// first call; the GL context exists by then.
const Backend& platformBackend();

// Makes the layer draw through `backend` from now on, as if on a fresh context (tests).
void useBackend(const Backend& backend);

// Draws every primitive batched so far. The platform pieces call it before the buffer swap.
void flush();

}  // namespace portableGl

// The web platform calls this when the browser gives back a lost WebGL context: the layer makes
// its shaders, buffer and textures again (from its own copies of the images) and sets its state.
extern "C" void portableGlContextRestored();
