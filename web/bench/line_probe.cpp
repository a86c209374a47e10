// line_probe: the floor under the browser benchmark. Straight WebGL 1 from WebAssembly, through
// the page runtime's GLUT and WebGL calls but without the layer: each display refresh it fills
// 20000 coloured line vertices, uploads them with one glBufferSubData and draws them with one
// glDrawArrays, in a 300 x 300 canvas like the programs'.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "portable-gl/backend.h"

// The runtime's WebGL calls, by the names the layer's web backend imports them under.
#define WEBGL(name) __attribute__((import_module("webgl"), import_name(#name)))
extern "C" {
WEBGL(createShader) GLuint probeCreateShader(GLenum type);
WEBGL(shaderSource)
void probeShaderSource(GLuint shader, GLsizei count, const GLchar* const* sources, const GLint* lengths);
WEBGL(compileShader) void probeCompileShader(GLuint shader);
WEBGL(getShaderiv) void probeGetShaderiv(GLuint shader, GLenum pname, GLint* value);
WEBGL(getShaderInfoLog) void probeGetShaderInfoLog(GLuint shader, GLsizei size, GLsizei* length, GLchar* log);
WEBGL(createProgram) GLuint probeCreateProgram();
WEBGL(attachShader) void probeAttachShader(GLuint program, GLuint shader);
WEBGL(bindAttribLocation) void probeBindAttribLocation(GLuint program, GLuint index, const GLchar* name);
WEBGL(linkProgram) void probeLinkProgram(GLuint program);
WEBGL(useProgram) void probeUseProgram(GLuint program);
WEBGL(genBuffers) void probeGenBuffers(GLsizei n, GLuint* buffers);
WEBGL(bindBuffer) void probeBindBuffer(GLenum target, GLuint buffer);
WEBGL(bufferData) void probeBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
WEBGL(bufferSubData) void probeBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
WEBGL(enableVertexAttribArray) void probeEnableVertexAttribArray(GLuint index);
WEBGL(vertexAttribPointer)
void probeVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                              const void* offset);
WEBGL(drawArrays) void probeDrawArrays(GLenum mode, GLint first, GLsizei count);
WEBGL(enable) void probeEnable(GLenum cap);
WEBGL(blendFunc) void probeBlendFunc(GLenum source, GLenum destination);
WEBGL(clearColor) void probeClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
WEBGL(clear) void probeClear(GLbitfield mask);
WEBGL(viewport) void probeViewport(GLint x, GLint y, GLsizei width, GLsizei height);
}

namespace {

constexpr int kVertexCount = 20000;     // line vertices filled, uploaded and drawn each frame
constexpr int kCanvasSize = 300;        // pixels, width and height
constexpr double kTurnPerFrame = 0.01;  // radians the fan of lines turns each frame

struct Vertex {
  float x, y, z;     // normalised device coordinates
  float r, g, b, a;  // colour
};
Vertex vertices[kVertexCount];

constexpr const char* kVertexShader = R"(
attribute vec3 position;
attribute vec4 colour;
varying vec4 shade;
void main() { gl_Position = vec4(position, 1.0); shade = colour; })";
constexpr const char* kFragmentShader = R"(
precision mediump float;
varying vec4 shade;
void main() { gl_FragColor = shade; })";

GLuint compile(GLenum kind, const char* source) {
  const GLuint shader = probeCreateShader(kind);
  probeShaderSource(shader, 1, &source, nullptr);
  probeCompileShader(shader);
  GLint ok = 0;
  probeGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    probeGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "line_probe: shader: %s\n", log);
    std::exit(1);
  }
  return shader;
}

void setUp() {
  const GLuint program = probeCreateProgram();
  probeAttachShader(program, compile(GL_VERTEX_SHADER, kVertexShader));
  probeAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentShader));
  probeBindAttribLocation(program, 0, "position");
  probeBindAttribLocation(program, 1, "colour");
  probeLinkProgram(program);
  probeUseProgram(program);

  GLuint buffer = 0;
  probeGenBuffers(1, &buffer);
  probeBindBuffer(GL_ARRAY_BUFFER, buffer);
  probeBufferData(GL_ARRAY_BUFFER, sizeof vertices, nullptr, GL_STREAM_DRAW);
  probeEnableVertexAttribArray(0);
  probeEnableVertexAttribArray(1);
  probeVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  probeVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(3 * sizeof(float)));
  probeEnable(GL_BLEND);
  probeBlendFunc(GL_SRC_ALPHA, GL_ONE);
  probeClearColor(0, 0, 0, 0);
}

int frame = 0;  // frames drawn so far

// One frame: a fan of short lines about the centre, turning, each with its own colour.
void display() {
  ++frame;
  for (int i = 0; i < kVertexCount; i += 2) {
    const double angle = i * 0.001 + frame * kTurnPerFrame;
    const float length = 0.2f + 0.7f * static_cast<float>(i) / kVertexCount;
    vertices[i] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.05f};
    vertices[i + 1] = {length * static_cast<float>(std::cos(angle)),
                       length * static_cast<float>(std::sin(angle)),
                       0.0f,
                       static_cast<float>(i % 7) / 7.0f,
                       0.5f,
                       1.0f,
                       0.3f};
  }
  probeClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  probeBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
  probeDrawArrays(GL_LINES, 0, kVertexCount);
  glutPostRedisplay();  // and the next refresh again
}

}  // namespace

// The probe has no layer: nothing is batched for GLUT's swap to draw, the frame is shown when its
// display returns, and GLUT's default reshape sets the viewport straight on WebGL.
void portableGl::flush() {}
extern "C" void portableGlContextRestored() {}  // a benchmark's context is never lost
extern "C" void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) { probeViewport(x, y, width, height); }

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);  // as the programs' GLUT window: opaque, depth
  glutInitWindowSize(kCanvasSize, kCanvasSize);
  glutCreateWindow("line_probe");
  setUp();
  glutDisplayFunc(display);
  glutMainLoop();
  return 0;
}
