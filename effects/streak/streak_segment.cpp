// The head-and-tail segment of the streak effects.
#include "effects/streak/streak_segment.h"

#include <GL/gl.h>

namespace streak {
namespace {

constexpr double kTailDivisor = 5.0;  // the tail lies at v - v / 5: four fifths of the way out

float tailOf(float v) { return static_cast<float>(v - v / kTailDivisor); }

}  // namespace

void drawStreak(float x, float y, float z, float red, float green, float blue, float brightness) {
  glColor3f(static_cast<float>(red * double{brightness}), static_cast<float>(green * double{brightness}),
            static_cast<float>(blue * double{brightness}));
  glVertex3f(x, y, z);
  glColor3f(0, 0, 0);
  glVertex3f(tailOf(x), tailOf(y), tailOf(z));
}

}  // namespace streak
