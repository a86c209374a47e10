// A backend that draws nothing: for test binaries and benchmarks that measure or check the
// layer's own work (its batching, its allocations) with no GL behind it.
#include "portable-gl/null/null_backend.h"

namespace {

// Every call succeeds and does nothing; objects are all named 1, shaders compile and link.
const portableGl::Backend kNullBackend{
    .shaderPrelude = "",
    .freshStoreEachUpload = false,
    .enable = [](GLenum) {},
    .disable = [](GLenum) {},
    .blendFunc = [](GLenum, GLenum) {},
    .depthFunc = [](GLenum) {},
    .viewport = [](GLint, GLint, GLsizei, GLsizei) {},
    .clearColor = [](GLfloat, GLfloat, GLfloat, GLfloat) {},
    .clearDepthf = [](GLfloat) {},
    .clear = [](GLbitfield) {},
    .pixelStorei = [](GLenum, GLint) {},
    .getError = []() -> GLenum { return GL_NO_ERROR; },
    .depthMask = [](GLboolean) {},
    .cullFace = [](GLenum) {},
    .frontFace = [](GLenum) {},
    .scissor = [](GLint, GLint, GLsizei, GLsizei) {},
    .lineWidth = [](GLfloat) {},
    .flush = []() {},
    .finish = []() {},
    .getIntegerv =
        [](GLenum pname, GLint* values) {
          const GLint count = pname == GL_VIEWPORT || pname == GL_SCISSOR_BOX ? 4 : 1;
          for (GLint i = 0; i < count; ++i) values[i] = 0;
        },
    .getString = [](GLenum) -> const GLubyte* { return reinterpret_cast<const GLubyte*>("null"); },
    .createShader = [](GLenum) -> GLuint { return 1; },
    .shaderSource = [](GLuint, GLsizei, const GLchar* const*, const GLint*) {},
    .compileShader = [](GLuint) {},
    .getShaderiv = [](GLuint, GLenum, GLint* value) { *value = GL_TRUE; },
    .getShaderInfoLog = [](GLuint, GLsizei, GLsizei*, GLchar* log) { log[0] = '\0'; },
    .deleteShader = [](GLuint) {},
    .createProgram = []() -> GLuint { return 1; },
    .attachShader = [](GLuint, GLuint) {},
    .bindAttribLocation = [](GLuint, GLuint, const GLchar*) {},
    .linkProgram = [](GLuint) {},
    .getProgramiv = [](GLuint, GLenum, GLint* value) { *value = GL_TRUE; },
    .getProgramInfoLog = [](GLuint, GLsizei, GLsizei*, GLchar* log) { log[0] = '\0'; },
    .useProgram = [](GLuint) {},
    .getUniformLocation = [](GLuint, const GLchar*) -> GLint { return 0; },
    .uniform1i = [](GLint, GLint) {},
    .uniform1f = [](GLint, GLfloat) {},
    .uniformMatrix4fv = [](GLint, GLsizei, GLboolean, const GLfloat*) {},
    .genBuffers =
        [](GLsizei n, GLuint* buffers) {
          for (GLsizei i = 0; i < n; ++i) buffers[i] = 1;
        },
    .bindBuffer = [](GLenum, GLuint) {},
    .bufferData = [](GLenum, GLsizeiptr, const void*, GLenum) {},
    .bufferSubData = [](GLenum, GLintptr, GLsizeiptr, const void*) {},
    .enableVertexAttribArray = [](GLuint) {},
    .vertexAttribPointer = [](GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {},
    .drawArrays = [](GLenum, GLint, GLsizei) {},
    .genTextures =
        [](GLsizei n, GLuint* textures) {
          for (GLsizei i = 0; i < n; ++i) textures[i] = 1;
        },
    .deleteTextures = [](GLsizei, const GLuint*) {},
    .bindTexture = [](GLenum, GLuint) {},
    .texParameteri = [](GLenum, GLenum, GLint) {},
    .texImage2D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {},
};

}  // namespace

const portableGl::Backend& portableGl::platformBackend() { return kNullBackend; }

namespace portableGl {

const Backend& nullBackend() { return kNullBackend; }

}  // namespace portableGl
