// The layer on a desktop GL's shader pipeline, with freeglut as the window: the backend table
// filled from the GL's own entry points, and the batch drawn before each buffer swap.
#include <GL/freeglut.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "portable-gl/backend.h"

namespace {

// The GL's entry point `name`. The layer defines many GL names itself, and those win over the
// GL's in this program, so the GL's are asked for by name rather than linked.
template <typename Function>
void load(Function& slot, const char* name) {
  slot = reinterpret_cast<Function>(glutGetProcAddress(name));
  if (slot == nullptr) {
    std::fprintf(stderr, "portable-gl: the desktop GL has no %s; it needs the shaders of OpenGL 2.0\n", name);
    std::exit(EXIT_FAILURE);
  }
}

// glClearDepthf is newer than many desktop GLs; glClearDepth has been there from the start.
void (*clearDepth)(GLclampd depth) = nullptr;
void clearDepthFromFloat(GLfloat depth) { clearDepth(depth); }

portableGl::Backend table{};  // filled on the first call, once the window's GL context exists

void fill() {
  table.shaderPrelude = "#version 120\n";
  table.freshStoreEachUpload = true;  // the last draw keeps its store; the upload takes a new one
  load(table.enable, "glEnable");
  load(table.disable, "glDisable");
  load(table.blendFunc, "glBlendFunc");
  load(table.depthFunc, "glDepthFunc");
  load(table.viewport, "glViewport");
  load(table.clearColor, "glClearColor");
  load(clearDepth, "glClearDepth");
  table.clearDepthf = clearDepthFromFloat;
  load(table.clear, "glClear");
  load(table.pixelStorei, "glPixelStorei");
  load(table.getError, "glGetError");
  load(table.depthMask, "glDepthMask");
  load(table.cullFace, "glCullFace");
  load(table.frontFace, "glFrontFace");
  load(table.scissor, "glScissor");
  load(table.lineWidth, "glLineWidth");
  load(table.flush, "glFlush");
  load(table.finish, "glFinish");
  load(table.getIntegerv, "glGetIntegerv");
  load(table.getString, "glGetString");
  load(table.createShader, "glCreateShader");
  load(table.shaderSource, "glShaderSource");
  load(table.compileShader, "glCompileShader");
  load(table.getShaderiv, "glGetShaderiv");
  load(table.getShaderInfoLog, "glGetShaderInfoLog");
  load(table.deleteShader, "glDeleteShader");
  load(table.createProgram, "glCreateProgram");
  load(table.attachShader, "glAttachShader");
  load(table.bindAttribLocation, "glBindAttribLocation");
  load(table.linkProgram, "glLinkProgram");
  load(table.getProgramiv, "glGetProgramiv");
  load(table.getProgramInfoLog, "glGetProgramInfoLog");
  load(table.useProgram, "glUseProgram");
  load(table.getUniformLocation, "glGetUniformLocation");
  load(table.uniform1i, "glUniform1i");
  load(table.uniform1f, "glUniform1f");
  load(table.uniformMatrix4fv, "glUniformMatrix4fv");
  load(table.genBuffers, "glGenBuffers");
  load(table.bindBuffer, "glBindBuffer");
  load(table.bufferData, "glBufferData");
  load(table.bufferSubData, "glBufferSubData");
  load(table.enableVertexAttribArray, "glEnableVertexAttribArray");
  load(table.vertexAttribPointer, "glVertexAttribPointer");
  load(table.drawArrays, "glDrawArrays");
  load(table.genTextures, "glGenTextures");
  load(table.deleteTextures, "glDeleteTextures");
  load(table.bindTexture, "glBindTexture");
  load(table.texParameteri, "glTexParameteri");
  load(table.texImage2D, "glTexImage2D");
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
