// The layer on a desktop GL's shader pipeline, with freeglut as the window: the backend table
// filled from the GL's own entry points, and the batch drawn before each buffer swap.
#include <GL/freeglut.h>
#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "portable-gl/backend.h"

namespace {

portableGl::Backend table{};  // filled on the first call, once the window's GL context exists

// The GL's entry point for the backend call `name` (gl and the name with its first letter raised).
// The layer defines many GL names itself, and those win over the GL's in this program, so the
// GL's are asked for by name rather than linked.
template <typename Function>
void load(Function& slot, const char* name) {
  std::string glName = std::string("gl") + name;
  glName[2] = static_cast<char>(std::toupper(static_cast<unsigned char>(glName[2])));
  slot = reinterpret_cast<Function>(glutGetProcAddress(glName.c_str()));
  if (slot == nullptr) {
    std::fprintf(stderr, "portable-gl: the desktop GL has no %s; it needs the shaders of OpenGL 2.0\n", glName.c_str());
    std::exit(EXIT_FAILURE);
  }
}

// glClearDepthf is newer than many desktop GLs; glClearDepth has been there from the start.
void (*clearDepth)(GLclampd depth) = nullptr;
void clearDepthFromFloat(GLfloat depth) { clearDepth(depth); }

void fill() {
  table.shaderPrelude = "#version 120\n";
  table.freshStoreEachUpload = true;  // the last draw keeps its store; the upload takes a new one
  load(clearDepth, "clearDepth");
  table.clearDepthf = clearDepthFromFloat;
#define LOAD_ENTRY(result, name, parameters) \
  if (table.name == nullptr) load(table.name, #name);
  PORTABLE_GL_BACKEND_CALLS(LOAD_ENTRY)
#undef LOAD_ENTRY
  // A desktop GL takes the point size from the vertex shader only when asked to, as ES always does.
  constexpr GLenum kVertexProgramPointSize = 0x8642;  // GL_VERTEX_PROGRAM_POINT_SIZE, from GL 2.0
  table.enable(kVertexProgramPointSize);
}

}  // namespace

const portableGl::Backend& portableGl::platformBackend() {
  if (table.enable == nullptr) {
    fill();
  }
  return table;
}

// The program's swap: what is batched is drawn first, then the swap goes on to whatever comes
// next (freeglut, or a preloaded library that looks at the frame).
void glutSwapBuffers() {
  using SwapFunction = void (*)();
  static const auto nextSwap = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
  portableGl::flush();
  nextSwap();
}
