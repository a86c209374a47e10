// The textured unit square shared by the tumbling and the flat fountains.
#include "effects/common/textured_square.h"

#include <GL/gl.h>

#include "frame/frame.h"

namespace common {
namespace {

constexpr float kSquareSide = 1.0f;  // side of the square, units

}  // namespace

void drawTexturedSquare(float x, float y) {
  glBindTexture(GL_TEXTURE_2D, textureIds[kParticleTextureSlot]);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(x, y, 0);
  glTexCoord2f(1, 0);
  glVertex3f(x + kSquareSide, y, 0);
  glTexCoord2f(1, 1);
  glVertex3f(x + kSquareSide, y + kSquareSide, 0);
  glTexCoord2f(0, 1);
  glVertex3f(x, y + kSquareSide, 0);
  glEnd();
}

}  // namespace common
