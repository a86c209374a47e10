// The linked fountain: a flat, unrotated fountain whose particles are single vertices of one
// primitive per frame, so consecutive particles of the pool are joined into segments or triangles.
#pragma once

#include <GL/gl.h>

#include <cmath>

#include "effects/ballistic/ballistic.h"
#include "effects/common/clock_color.h"

namespace ballistic {

constexpr double kLinkedLaunchSpeed = 10.0;  // units per unit of flight time
constexpr float kFall = 1.0f;                // coefficient of t² in y: a slow pull downwards
constexpr double kLinkedFadeFactor = 0.05;   // brightness lost per frame, times cos² of the flight time
constexpr float kFadingRedDivisor = 2.0f;    // Fading: red is half the brightness
constexpr float kFadingGreenDivisor = 3.0f;  // Fading: green is a third of it

// How a vertex is coloured from its particle's brightness b, flight time t and launch values.
enum class LinkedColor {
  Fading,      // (b / 2, b / 3, b): violet-blue fading to black
  Pink,        // (cos(b / 20), sin(b / 25), 1 - 0.5 cos(b / 17)): pink for the whole flight
  FromLaunch,  // (b / velocityX, t b / velocityY, b / launchX), blue starting above 1
};

// Sets the colour of p's vertex; brightness b and flight time t are the values of this frame,
// before the updates.
inline void setLinkedColor(const Particle& p, LinkedColor color, double b, double t) {
  switch (color) {
    case LinkedColor::Fading:
      glColor3f(static_cast<float>(b / kFadingRedDivisor), static_cast<float>(b / kFadingGreenDivisor),
                static_cast<float>(b));
      break;
    case LinkedColor::Pink: {
      // The clock colours' cycle, read at the brightness: small fractions of b keep it pink.
      const common::Color pink = common::colorCycle(b);
      glColor3f(pink.red, pink.green, pink.blue);
      break;
    }
    case LinkedColor::FromLaunch:
      // Passed as they are: blue starts above 1 and is left to GL to clamp.
      glColor3f(static_cast<float>(b / p.velocityX), static_cast<float>(b / p.velocityY * t),
                static_cast<float>(b / p.launchX));
      break;
  }
}

// Emits p's vertex (inside the frame's glBegin) in `color` at the position its flight time
// gives, fades it by 0.05 cos² of that time, advances the time, and relaunches p once that
// position lay below the floor.
inline void stepLinked(Particle& p, LinkedColor color) {
  const double t = p.flightTime;
  const double b = p.brightness;
  setLinkedColor(p, color, b, t);  // first, so that no position is held across its maths calls

  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.velocityX * t + p.launchX + kDrift * tSquared);
  const float y = static_cast<float>(p.velocityY * t + p.launchY - kFall * tSquared);
  glVertex3f(x, y, 0);

  p.brightness = static_cast<float>(b - kLinkedFadeFactor * std::pow(std::cos(t), 2.0));
  p.flightTime = static_cast<float>(t + kTimeStep);
  if (y < kFloor) {
    spawnParticle(p, kLinkedLaunchSpeed);  // no GL call: safe inside the frame's glBegin
  }
}

}  // namespace ballistic
