// The layer in a browser: the backend table filled with Emscripten's WebGL calls, and the batch
// drawn when the program swaps (the browser shows the frame when the callback returns).
#include <webgl/webgl1.h>

#include "portable-gl/backend.h"

namespace {

// WebGL 1 is OpenGL ES 2.0's GLSL: the version line and a float precision for the fragments.
constexpr const char* kPrelude =
    "#version 100\n"
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n";

// Every call straight to the browser's WebGL, through Emscripten's own names for them (the
// layer defines the GL names itself).
const portableGl::Backend kWebBackend{
    .shaderPrelude = kPrelude,
    .enable = emscripten_glEnable,
    .disable = emscripten_glDisable,
    .blendFunc = emscripten_glBlendFunc,
    .depthFunc = emscripten_glDepthFunc,
    .viewport = emscripten_glViewport,
    .clearColor = emscripten_glClearColor,
    .clearDepthf = emscripten_glClearDepthf,
    .clear = emscripten_glClear,
    .pixelStorei = emscripten_glPixelStorei,
    .getError = emscripten_glGetError,
    .createShader = emscripten_glCreateShader,
    .shaderSource = emscripten_glShaderSource,
    .compileShader = emscripten_glCompileShader,
    .getShaderiv = emscripten_glGetShaderiv,
    .getShaderInfoLog = emscripten_glGetShaderInfoLog,
    .deleteShader = emscripten_glDeleteShader,
    .createProgram = emscripten_glCreateProgram,
    .attachShader = emscripten_glAttachShader,
    .bindAttribLocation = emscripten_glBindAttribLocation,
    .linkProgram = emscripten_glLinkProgram,
    .getProgramiv = emscripten_glGetProgramiv,
    .getProgramInfoLog = emscripten_glGetProgramInfoLog,
    .useProgram = emscripten_glUseProgram,
    .getUniformLocation = emscripten_glGetUniformLocation,
    .uniform1i = emscripten_glUniform1i,
    .uniform1f = emscripten_glUniform1f,
    .uniform3f = emscripten_glUniform3f,
    .uniformMatrix4fv = emscripten_glUniformMatrix4fv,
    .genBuffers = emscripten_glGenBuffers,
    .bindBuffer = emscripten_glBindBuffer,
    .bufferData = emscripten_glBufferData,
    .bufferSubData = emscripten_glBufferSubData,
    .enableVertexAttribArray = emscripten_glEnableVertexAttribArray,
    .vertexAttribPointer = emscripten_glVertexAttribPointer,
    .drawArrays = emscripten_glDrawArrays,
    .genTextures = emscripten_glGenTextures,
    .bindTexture = emscripten_glBindTexture,
    .texParameteri = emscripten_glTexParameteri,
    .texImage2D = emscripten_glTexImage2D,
};

}  // namespace

const portableGl::Backend& portableGl::platformBackend() { return kWebBackend; }

// Emscripten's own swap does nothing (the browser presents the canvas after the frame's
// callback); ours draws the batch, which must land in this frame.
extern "C" void glutSwapBuffers() { portableGl::flush(); }
