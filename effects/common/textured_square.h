// The textured unit square of the square-drawing fountains: its own glBegin/glEnd, with the
// particle texture bound and texture coordinates at its corners.
#pragma once

#include <GL/gl.h>

#include "frame/frame.h"

namespace common {

constexpr float kSquareSide = 1.0f;  // side of the square, units

// Binds textureIds[kParticleTextureSlot] and draws the unit square whose lower-left corner is
// (x, y, 0), each corner with its texture coordinate, inside its own glBegin(GL_QUADS)/glEnd.
inline void drawTexturedSquare(float x, float y) {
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
