// A backend that draws nothing: for test binaries and benchmarks that measure or check the
// layer's own work (its batching, its allocations) with no GL behind it.
#include "portable-gl/null/null_backend.h"

namespace {

// A backend call that does nothing and answers nothing: 0, GL_NO_ERROR, a null pointer.
template <typename Function>
struct Nothing;
template <typename Result, typename... Arguments>
struct Nothing<Result (*)(Arguments...)> {
  static Result call(Arguments...) { return Result(); }
};

// Every call succeeds and does nothing; objects are all named 1, shaders compile and link.
constexpr portableGl::Backend makeNullBackend() {
  portableGl::Backend table{};
  table.shaderPrelude = "";
#define NOTHING_ENTRY(result, name, parameters) table.name = Nothing<decltype(table.name)>::call;
  PORTABLE_GL_BACKEND_CALLS(NOTHING_ENTRY)
#undef NOTHING_ENTRY
  // The calls whose answers the layer reads.
  table.getIntegerv = [](GLenum pname, GLint* values) {
    const GLint count = pname == GL_VIEWPORT || pname == GL_SCISSOR_BOX ? 4 : 1;
    for (GLint i = 0; i < count; ++i) values[i] = 0;
  };
  table.getString = [](GLenum) -> const GLubyte* { return reinterpret_cast<const GLubyte*>("null"); };
  table.createShader = [](GLenum) -> GLuint { return 1; };
  table.getShaderiv = [](GLuint, GLenum, GLint* value) { *value = GL_TRUE; };
  table.createProgram = []() -> GLuint { return 1; };
  table.getProgramiv = [](GLuint, GLenum, GLint* value) { *value = GL_TRUE; };
  table.genBuffers = [](GLsizei n, GLuint* buffers) {
    for (GLsizei i = 0; i < n; ++i) buffers[i] = 1;
  };
  table.genTextures = [](GLsizei n, GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) textures[i] = 1;
  };
  return table;
}

constexpr portableGl::Backend kNullBackend = makeNullBackend();

}  // namespace

const portableGl::Backend& portableGl::platformBackend() { return kNullBackend; }

namespace portableGl {

const Backend& nullBackend() { return kNullBackend; }

}  // namespace portableGl
