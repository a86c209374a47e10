// The immediate-mode layer's three heaviest ways of being called, as the programs call it, on
// its null backend; and the same vertices through a plain store-and-draw loop, for comparison.
//
// usage: layer_workloads lines|points|quads|binds [frames] [--plain]
//
// lines: 10,000 coloured line segments in one glBegin(GL_LINES), as particles14 draws;
// points: 1,000 one-point glBegin(GL_POINTS)/glEnd blocks, as particles01; quads: 100 textured
// squares, each in its own glBegin(GL_QUADS)/glEnd, as particles02; binds: 16,000 texture names
// bound in turn. Each frame ends with the swap's draw. Counted by bench/layer_cost.py.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/plain_loop.h"
#include "portable-gl/backend.h"

namespace {

constexpr int kStreaks = 10000;       // line segments a frame, as particles14's pool
constexpr int kPoints = 1000;         // one-point blocks a frame, as particles01's pool
constexpr int kSquares = 100;         // textured squares a frame, as particles02's pool
constexpr int kTextureNames = 16000;  // texture names bound in turn each frame
constexpr int kDefaultFrames = 10;    // frames drawn when none are asked for
constexpr float kSpread = 0.001f;     // units between one particle's position and the next

// The calls every workload makes, on the layer or on the plain loop.
struct Calls {
  void (*begin)(GLenum mode);
  void (*end)();
  void (*color3f)(GLfloat r, GLfloat g, GLfloat b);
  void (*texCoord2f)(GLfloat s, GLfloat t);
  void (*vertex3f)(GLfloat x, GLfloat y, GLfloat z);
  void (*bindTexture)(GLenum target, GLuint name);
  void (*swap)();
};

const Calls kLayer{glBegin, glEnd, glColor3f, glTexCoord2f, glVertex3f, glBindTexture, portableGl::flush};
const Calls kPlain{plainLoop::begin,    plainLoop::end,         plainLoop::color3f, plainLoop::texCoord2f,
                   plainLoop::vertex3f, plainLoop::bindTexture, plainLoop::draw};

void lines(const Calls& gl, int frame) {
  gl.begin(GL_LINES);
  for (int i = 0; i < kStreaks; ++i) {
    const float x = kSpread * static_cast<float>(i + frame);
    gl.color3f(0.9f, 0.5f, 0.2f);
    gl.vertex3f(x, 1.0f, -x);
    gl.color3f(0, 0, 0);
    gl.vertex3f(x * 0.8f, 0.8f, -x * 0.8f);
  }
  gl.end();
}

void points(const Calls& gl, int frame) {
  for (int i = 0; i < kPoints; ++i) {
    const float x = kSpread * static_cast<float>(i + frame);
    gl.begin(GL_POINTS);
    gl.color3f(0.7f, 0.3f, x);
    gl.vertex3f(x, -x, 0.5f);
    gl.end();
  }
}

void quads(const Calls& gl, int frame) {
  for (int i = 0; i < kSquares; ++i) {
    const float x = kSpread * static_cast<float>(i + frame), y = -x;
    gl.color3f(0.8f, 0.4f, 0.4f);
    gl.bindTexture(GL_TEXTURE_2D, 1);
    gl.begin(GL_QUADS);
    gl.texCoord2f(0, 0);
    gl.vertex3f(x, y, 0);
    gl.texCoord2f(1, 0);
    gl.vertex3f(x + 1, y, 0);
    gl.texCoord2f(1, 1);
    gl.vertex3f(x + 1, y + 1, 0);
    gl.texCoord2f(0, 1);
    gl.vertex3f(x, y + 1, 0);
    gl.end();
  }
}

void binds(const Calls& gl, int) {
  for (int i = 1; i <= kTextureNames; ++i) {
    gl.bindTexture(GL_TEXTURE_2D, static_cast<GLuint>(i));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s lines|points|quads|binds [frames] [--plain]\n", argv[0]);
    return 2;
  }
  const std::string workload = argv[1];
  const int frames = argc > 2 && argv[2][0] != '-' ? std::atoi(argv[2]) : kDefaultFrames;
  const bool plain = std::strcmp(argv[argc - 1], "--plain") == 0;
  void (*draw)(const Calls&, int) = workload == "lines"    ? lines
                                    : workload == "points" ? points
                                    : workload == "quads"  ? quads
                                    : workload == "binds"  ? binds
                                                           : nullptr;
  if (draw == nullptr || frames < 0) {
    std::fprintf(stderr, "%s: no workload %s\n", argv[0], argv[1]);
    return 2;
  }
  // Chosen through a volatile pointer, so that the compiler calls every function as a program
  // calling the library would, inlining none.
  const Calls* volatile calls = plain ? &kPlain : &kLayer;
  for (int frame = 0; frame < frames; ++frame) {
    draw(*calls, frame);
    calls->swap();
  }
  return 0;
}
