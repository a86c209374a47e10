// The layer in a browser: the backend table filled with the page runtime's WebGL calls (module
// "webgl" of its imports, web/runtime/webgl.mjs).
#include "portable-gl/backend.h"

// Each entry is one call on the canvas's WebGL 1 context, made by the runtime.
#define WEBGL_IMPORT(name) __attribute__((import_module("webgl"), import_name(name)))
extern "C" {
WEBGL_IMPORT("enable") void webgl_enable(GLenum cap);
WEBGL_IMPORT("disable") void webgl_disable(GLenum cap);
WEBGL_IMPORT("blendFunc") void webgl_blendFunc(GLenum source, GLenum destination);
WEBGL_IMPORT("depthFunc") void webgl_depthFunc(GLenum func);
WEBGL_IMPORT("viewport") void webgl_viewport(GLint x, GLint y, GLsizei width, GLsizei height);
WEBGL_IMPORT("clearColor") void webgl_clearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
WEBGL_IMPORT("clearDepthf") void webgl_clearDepthf(GLfloat depth);
WEBGL_IMPORT("clear") void webgl_clear(GLbitfield mask);
WEBGL_IMPORT("pixelStorei") void webgl_pixelStorei(GLenum pname, GLint param);
WEBGL_IMPORT("getError") GLenum webgl_getError();
WEBGL_IMPORT("depthMask") void webgl_depthMask(GLboolean flag);
WEBGL_IMPORT("cullFace") void webgl_cullFace(GLenum mode);
WEBGL_IMPORT("frontFace") void webgl_frontFace(GLenum mode);
WEBGL_IMPORT("scissor") void webgl_scissor(GLint x, GLint y, GLsizei width, GLsizei height);
WEBGL_IMPORT("lineWidth") void webgl_lineWidth(GLfloat width);
WEBGL_IMPORT("flush") void webgl_flush();
WEBGL_IMPORT("finish") void webgl_finish();
WEBGL_IMPORT("getIntegerv") void webgl_getIntegerv(GLenum pname, GLint* values);
// The context's text for `name`, NUL-terminated, in the `size` bytes at `out`.
WEBGL_IMPORT("getString") void webgl_getString(GLenum name, char* out, GLsizei size);
WEBGL_IMPORT("createShader") GLuint webgl_createShader(GLenum type);
WEBGL_IMPORT("shaderSource")
void webgl_shaderSource(GLuint shader, GLsizei count, const GLchar* const* sources, const GLint* lengths);
WEBGL_IMPORT("compileShader") void webgl_compileShader(GLuint shader);
WEBGL_IMPORT("getShaderiv") void webgl_getShaderiv(GLuint shader, GLenum pname, GLint* value);
WEBGL_IMPORT("getShaderInfoLog") void webgl_getShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* log);
WEBGL_IMPORT("deleteShader") void webgl_deleteShader(GLuint shader);
WEBGL_IMPORT("createProgram") GLuint webgl_createProgram();
WEBGL_IMPORT("attachShader") void webgl_attachShader(GLuint program, GLuint shader);
WEBGL_IMPORT("bindAttribLocation") void webgl_bindAttribLocation(GLuint program, GLuint index, const GLchar* name);
WEBGL_IMPORT("linkProgram") void webgl_linkProgram(GLuint program);
WEBGL_IMPORT("getProgramiv") void webgl_getProgramiv(GLuint program, GLenum pname, GLint* value);
WEBGL_IMPORT("getProgramInfoLog")
void webgl_getProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, GLchar* log);
WEBGL_IMPORT("useProgram") void webgl_useProgram(GLuint program);
WEBGL_IMPORT("getUniformLocation") GLint webgl_getUniformLocation(GLuint program, const GLchar* name);
WEBGL_IMPORT("uniform1i") void webgl_uniform1i(GLint location, GLint value);
WEBGL_IMPORT("uniform1f") void webgl_uniform1f(GLint location, GLfloat value);
WEBGL_IMPORT("uniformMatrix4fv")
void webgl_uniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value);
WEBGL_IMPORT("genBuffers") void webgl_genBuffers(GLsizei n, GLuint* buffers);
WEBGL_IMPORT("bindBuffer") void webgl_bindBuffer(GLenum target, GLuint buffer);
WEBGL_IMPORT("bufferData") void webgl_bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
WEBGL_IMPORT("bufferSubData")
void webgl_bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
WEBGL_IMPORT("enableVertexAttribArray") void webgl_enableVertexAttribArray(GLuint index);
WEBGL_IMPORT("vertexAttribPointer")
void webgl_vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                               const void* offset);
WEBGL_IMPORT("drawArrays") void webgl_drawArrays(GLenum mode, GLint first, GLsizei count);
WEBGL_IMPORT("genTextures") void webgl_genTextures(GLsizei n, GLuint* textures);
WEBGL_IMPORT("deleteTextures") void webgl_deleteTextures(GLsizei n, const GLuint* textures);
WEBGL_IMPORT("bindTexture") void webgl_bindTexture(GLenum target, GLuint texture);
WEBGL_IMPORT("texParameteri") void webgl_texParameteri(GLenum target, GLenum pname, GLint param);
WEBGL_IMPORT("texImage2D")
void webgl_texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                      GLenum format, GLenum type, const void* pixels);
}

namespace {

// WebGL 1 is OpenGL ES 2.0's GLSL: the version line and a float precision for the fragments.
constexpr const char* kPrelude =
    "#version 100\n"
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n";

// WebGL's vendor, renderer and version, asked of the context once each and kept here.
const GLubyte* webgl_getStringKept(GLenum name) {
  constexpr GLsizei kTextBytes = 256;  // bytes kept of each text, its NUL included
  static char vendor[kTextBytes], renderer[kTextBytes], version[kTextBytes];
  char* text = name == GL_VENDOR ? vendor : name == GL_RENDERER ? renderer : version;
  if (text[0] == '\0') {
    webgl_getString(name, text, kTextBytes);
  }
  return reinterpret_cast<const GLubyte*>(text);
}

const portableGl::Backend kWebBackend{
    .shaderPrelude = kPrelude,
    .freshStoreEachUpload = false,
    .enable = webgl_enable,
    .disable = webgl_disable,
    .blendFunc = webgl_blendFunc,
    .depthFunc = webgl_depthFunc,
    .viewport = webgl_viewport,
    .clearColor = webgl_clearColor,
    .clearDepthf = webgl_clearDepthf,
    .clear = webgl_clear,
    .pixelStorei = webgl_pixelStorei,
    .getError = webgl_getError,
    .depthMask = webgl_depthMask,
    .cullFace = webgl_cullFace,
    .frontFace = webgl_frontFace,
    .scissor = webgl_scissor,
    .lineWidth = webgl_lineWidth,
    .flush = webgl_flush,
    .finish = webgl_finish,
    .getIntegerv = webgl_getIntegerv,
    .getString = webgl_getStringKept,
    .createShader = webgl_createShader,
    .shaderSource = webgl_shaderSource,
    .compileShader = webgl_compileShader,
    .getShaderiv = webgl_getShaderiv,
    .getShaderInfoLog = webgl_getShaderInfoLog,
    .deleteShader = webgl_deleteShader,
    .createProgram = webgl_createProgram,
    .attachShader = webgl_attachShader,
    .bindAttribLocation = webgl_bindAttribLocation,
    .linkProgram = webgl_linkProgram,
    .getProgramiv = webgl_getProgramiv,
    .getProgramInfoLog = webgl_getProgramInfoLog,
    .useProgram = webgl_useProgram,
    .getUniformLocation = webgl_getUniformLocation,
    .uniform1i = webgl_uniform1i,
    .uniform1f = webgl_uniform1f,
    .uniformMatrix4fv = webgl_uniformMatrix4fv,
    .genBuffers = webgl_genBuffers,
    .bindBuffer = webgl_bindBuffer,
    .bufferData = webgl_bufferData,
    .bufferSubData = webgl_bufferSubData,
    .enableVertexAttribArray = webgl_enableVertexAttribArray,
    .vertexAttribPointer = webgl_vertexAttribPointer,
    .drawArrays = webgl_drawArrays,
    .genTextures = webgl_genTextures,
    .deleteTextures = webgl_deleteTextures,
    .bindTexture = webgl_bindTexture,
    .texParameteri = webgl_texParameteri,
    .texImage2D = webgl_texImage2D,
};

}  // namespace

const portableGl::Backend& portableGl::platformBackend() { return kWebBackend; }
