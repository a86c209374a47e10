// The textured unit square of the square-drawing fountains: its own glBegin/glEnd, with the
// particle texture bound and texture coordinates at its corners.
#pragma once

namespace common {

// Binds textureIds[kParticleTextureSlot] and draws the unit square whose lower-left corner is
// (x, y, 0), each corner with its texture coordinate, inside its own glBegin(GL_QUADS)/glEnd.
void drawTexturedSquare(float x, float y);

}  // namespace common
