// line_probe: the floor under the browser benchmark. Straight WebGL 1 from WebAssembly: each
// display refresh it fills 20000 coloured line vertices, uploads them with one glBufferSubData
// and draws them with one glDrawArrays, in a 300 x 300 canvas like the programs'.
#include <GLES2/gl2.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kCanvas = "#canvas";  // the page's canvas
constexpr int kVertexCount = 20000;         // line vertices filled, uploaded and drawn each frame
constexpr int kCanvasSize = 300;            // pixels, width and height
constexpr double kTurnPerFrame = 0.01;      // radians the fan of lines turns each frame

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
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "line_probe: shader: %s\n", log);
    std::exit(1);
  }
  return shader;
}

void setUp() {
  const GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexShader));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentShader));
  glBindAttribLocation(program, 0, "position");
  glBindAttribLocation(program, 1, "colour");
  glLinkProgram(program);
  glUseProgram(program);

  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, nullptr, GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glClearColor(0, 0, 0, 0);
}

int frame = 0;  // frames drawn so far

// One frame: a fan of short lines about the centre, turning, each with its own colour.
EM_BOOL drawFrame(double, void*) {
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
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
  glDrawArrays(GL_LINES, 0, kVertexCount);
  return EM_TRUE;  // and the next refresh again
}

}  // namespace

int main() {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.alpha = EM_FALSE;  // as the programs' GLUT window: opaque, depth, no antialiasing
  attributes.depth = EM_TRUE;
  attributes.antialias = EM_FALSE;
  emscripten_set_canvas_element_size(kCanvas, kCanvasSize, kCanvasSize);
  emscripten_webgl_make_context_current(emscripten_webgl_create_context(kCanvas, &attributes));
  setUp();
  emscripten_request_animation_frame_loop(drawFrame, nullptr);
  return 0;
}
