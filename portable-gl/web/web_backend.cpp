// The layer in a browser: the backend table filled with the page runtime's WebGL calls (module
// "webgl" of its imports, web/runtime/webgl.mjs).
#include "portable-gl/backend.h"

// Each entry is one call on the canvas's WebGL 1 context, made by the runtime, imported under the
// entry's name.
#define WEBGL_IMPORT(name) __attribute__((import_module("webgl"), import_name(name)))
extern "C" {
#define WEBGL_DECLARE(result, name, parameters) WEBGL_IMPORT(#name) result webgl_##name parameters;
PORTABLE_GL_BACKEND_CALLS(WEBGL_DECLARE)
#undef WEBGL_DECLARE
// What the runtime gives for getString: the context's text for `name`, NUL-terminated, in the
// `size` bytes at `out`.
WEBGL_IMPORT("getString") void webgl_getStringInto(GLenum name, char* out, GLsizei size);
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
    webgl_getStringInto(name, text, kTextBytes);
  }
  return reinterpret_cast<const GLubyte*>(text);
}

// Made as the program is compiled: no entry is filled in at run time.
constexpr portableGl::Backend makeWebBackend() {
  portableGl::Backend table{};
  table.shaderPrelude = kPrelude;
  table.freshStoreEachUpload = false;
#define WEBGL_ENTRY(result, name, parameters) table.name = webgl_##name;
  PORTABLE_GL_BACKEND_CALLS(WEBGL_ENTRY)
#undef WEBGL_ENTRY
  table.getString = webgl_getStringKept;
  return table;
}

constexpr portableGl::Backend kWebBackend = makeWebBackend();

}  // namespace

const portableGl::Backend& portableGl::platformBackend() { return kWebBackend; }
