// One streak: a line segment from a head at the particle, in its colour times its brightness,
// to a black tail at four fifths of its position. Shared by the streak fountains and jets.
#pragma once

#include <GL/gl.h>

namespace streak {

constexpr double kTailDivisor = 5.0;  // the tail lies at v - v / 5: four fifths of the way out

// The tail coordinate of head coordinate v, kept as a float.
inline float tailOf(float v) { return static_cast<float>(v - v / kTailDivisor); }

// Emits the streak's two vertices (inside the caller's glBegin(GL_LINES)): head colour and
// vertex, then black and the tail vertex, each tail coordinate v - v / 5 kept as a float.
inline void drawStreak(float x, float y, float z, float red, float green, float blue, float brightness) {
  glColor3f(static_cast<float>(red * double{brightness}), static_cast<float>(green * double{brightness}),
            static_cast<float>(blue * double{brightness}));
  glVertex3f(x, y, z);
  glColor3f(0, 0, 0);
  glVertex3f(tailOf(x), tailOf(y), tailOf(z));
}

}  // namespace streak
