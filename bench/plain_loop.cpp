// A plain store-and-draw loop: one store and one test for room per vertex, no checks, every
// mode drawn as it is given. The floor a layer's cost is compared with.
#include "bench/plain_loop.h"

#include <cstddef>

namespace plainLoop {
namespace {

constexpr std::size_t kVertices = 1 << 16;  // vertices the loop holds; a frame that fills it is drawn early

struct Vertex {
  GLfloat position[3];
  GLfloat color[4];
  GLfloat texCoord[2];
};

Vertex vertices[kVertices];
std::size_t count = 0;
GLfloat color[4] = {1, 1, 1, 1};
GLfloat texCoord[2] = {0, 0};
GLuint bound = 0;
volatile std::size_t drawn = 0;  // what the draw was handed, kept so the stores are not dropped

}  // namespace

void begin(GLenum) {}
void end() {}

void color3f(GLfloat r, GLfloat g, GLfloat b) { color[0] = r, color[1] = g, color[2] = b, color[3] = 1; }

void texCoord2f(GLfloat s, GLfloat t) { texCoord[0] = s, texCoord[1] = t; }

void vertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (count == kVertices) {
    draw();
  }
  Vertex& v = vertices[count++];
  v.position[0] = x, v.position[1] = y, v.position[2] = z;
  v.color[0] = color[0], v.color[1] = color[1], v.color[2] = color[2], v.color[3] = color[3];
  v.texCoord[0] = texCoord[0], v.texCoord[1] = texCoord[1];
}

void bindTexture(GLenum, GLuint name) {
  if (name != bound) {
    draw();
    bound = name;
  }
}

void draw() {
  drawn = drawn + count;
  count = 0;
}

}  // namespace plainLoop
