// The one door from the immediate-mode layer to a real GL: the OpenGL ES 2.0 / WebGL 1 calls it
// needs, as a table of function pointers that each platform piece fills in.
#pragma once

#include <GL/gl.h>

namespace portableGl {

// Every call the layer makes on the real GL, listed once: X(result, name, parameters) for each,
// `name` being the GL call without its "gl" (glEnable is `enable`). The table below, the native
// loader, the web imports and the null backend's calls are all made from this list. Nothing here
// is beyond OpenGL ES 2.0, so the same calls serve desktop GL, a browser's WebGL and test stand-ins.
#define PORTABLE_GL_BACKEND_CALLS(X)                                                                               \
  /* Fixed-function state that ES 2.0 still has */                                                                 \
  X(void, enable, (GLenum cap))                                                                                    \
  X(void, disable, (GLenum cap))                                                                                   \
  X(void, blendFunc, (GLenum source, GLenum destination))                                                          \
  X(void, depthFunc, (GLenum func))                                                                                \
  X(void, viewport, (GLint x, GLint y, GLsizei width, GLsizei height))                                             \
  X(void, clearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))                                   \
  X(void, clearDepthf, (GLfloat depth))                                                                            \
  X(void, clear, (GLbitfield mask))                                                                                \
  X(void, pixelStorei, (GLenum pname, GLint param))                                                                \
  X(GLenum, getError, ())                                                                                          \
  X(void, depthMask, (GLboolean flag))                                                                             \
  X(void, cullFace, (GLenum mode))                                                                                 \
  X(void, frontFace, (GLenum mode))                                                                                \
  X(void, scissor, (GLint x, GLint y, GLsizei width, GLsizei height))                                              \
  X(void, lineWidth, (GLfloat width))                                                                              \
  X(void, flush, ())                                                                                               \
  X(void, finish, ())                                                                                              \
  /* Read only for the window's own initial viewport and scissor box, and the GL's names */                        \
  X(void, getIntegerv, (GLenum pname, GLint * values))                                                             \
  X(const GLubyte*, getString, (GLenum name))                                                                      \
  /* Shaders and their uniforms */                                                                                 \
  X(GLuint, createShader, (GLenum type))                                                                           \
  X(void, shaderSource, (GLuint shader, GLsizei count, const GLchar* const* sources, const GLint* lengths))        \
  X(void, compileShader, (GLuint shader))                                                                          \
  X(void, getShaderiv, (GLuint shader, GLenum pname, GLint * value))                                               \
  X(void, getShaderInfoLog, (GLuint shader, GLsizei size, GLsizei * length, GLchar * log))                         \
  X(void, deleteShader, (GLuint shader))                                                                           \
  X(GLuint, createProgram, ())                                                                                     \
  X(void, attachShader, (GLuint program, GLuint shader))                                                           \
  X(void, bindAttribLocation, (GLuint program, GLuint index, const GLchar* name))                                  \
  X(void, linkProgram, (GLuint program))                                                                           \
  X(void, getProgramiv, (GLuint program, GLenum pname, GLint * value))                                             \
  X(void, getProgramInfoLog, (GLuint program, GLsizei size, GLsizei * length, GLchar * log))                       \
  X(void, useProgram, (GLuint program))                                                                            \
  X(GLint, getUniformLocation, (GLuint program, const GLchar* name))                                               \
  X(void, uniform1i, (GLint location, GLint value))                                                                \
  X(void, uniform1f, (GLint location, GLfloat value))                                                              \
  X(void, uniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value))            \
  /* The one vertex buffer and its draws */                                                                        \
  X(void, genBuffers, (GLsizei n, GLuint * buffers))                                                               \
  X(void, bindBuffer, (GLenum target, GLuint buffer))                                                              \
  X(void, bufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))                            \
  X(void, bufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))                      \
  X(void, enableVertexAttribArray, (GLuint index))                                                                 \
  X(void, vertexAttribPointer,                                                                                     \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* offset))             \
  X(void, drawArrays, (GLenum mode, GLint first, GLsizei count))                                                   \
  /* Texture objects */                                                                                            \
  X(void, genTextures, (GLsizei n, GLuint * textures))                                                             \
  X(void, deleteTextures, (GLsizei n, const GLuint* textures))                                                     \
  X(void, bindTexture, (GLenum target, GLuint texture))                                                            \
  X(void, texParameteri, (GLenum target, GLenum pname, GLint param))                                               \
  X(void, texImage2D,                                                                                              \
    (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, \
     GLenum type, const void* pixels))

// The calls as a table of function pointers, which each platform piece fills in.
struct Backend {
  // Put before every shader's source: the version line and, where needed, precisions.
  const char* shaderPrelude;
  // Whether each upload first gives the vertex buffer a fresh store (glBufferData with no data), so
  // that the GL never has to keep the store the last draw reads while the next upload overwrites
  // it. WebGL would clear a fresh store first, for nothing.
  bool freshStoreEachUpload;

#define PORTABLE_GL_BACKEND_ENTRY(result, name, parameters) result(*name) parameters;
  PORTABLE_GL_BACKEND_CALLS(PORTABLE_GL_BACKEND_ENTRY)
#undef PORTABLE_GL_BACKEND_ENTRY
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
