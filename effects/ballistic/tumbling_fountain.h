// The tumbling fountain: particles on parabolas pulled down and pushed towards +x, light
// yellow fading to black in 20 frames, relaunched once they fall below y = -50.
#pragma once

#include <GL/gl.h>

#include <cmath>

#include "effects/ballistic/ballistic.h"
#include "effects/common/textured_square.h"

namespace ballistic {

constexpr double kTumblingLaunchSpeed = 15.0;  // units per unit of flight time
constexpr float kHalfGravity = 4.905f;         // coefficient of t² in y
constexpr float kYellowBlueDivisor = 2.0f;     // blue is half the brightness: light yellow
constexpr double kTumblingFade = 0.05;         // brightness lost per frame

// What is drawn for one particle, each inside its own glBegin/glEnd.
enum class TumblingLook {
  Points,           // one point at the particle
  TexturedSquares,  // a unit square with texture coordinates, lower-left corner at the particle
};

// Draws p as `look` at the position its flight time gives, fades it, advances its flight
// time, and relaunches it once that position lay below the floor.
inline void stepTumbling(Particle& p, TumblingLook look) {
  const double t = p.flightTime;
  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.velocityX * t + p.launchX + kDrift * tSquared);
  const float y = static_cast<float>(p.velocityY * t + p.launchY - kHalfGravity * tSquared);

  glColor3f(p.brightness, p.brightness, static_cast<float>(p.brightness / double{kYellowBlueDivisor}));
  switch (look) {
    case TumblingLook::Points:
      glBegin(GL_POINTS);
      glVertex3f(x, y, 0);
      glEnd();
      break;
    case TumblingLook::TexturedSquares:
      common::drawTexturedSquare(x, y);
      break;
  }

  p.brightness = static_cast<float>(p.brightness - kTumblingFade);
  p.flightTime = static_cast<float>(p.flightTime + kTimeStep);
  if (y < kFloor) {
    spawnParticle(p, kTumblingLaunchSpeed);
  }
}

}  // namespace ballistic
