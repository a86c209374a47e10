// The linked fountain's per-particle step: one vertex of the frame's primitive per particle,
// in one of three colour rules.
#include "effects/ballistic/linked_fountain.h"

#include <GL/gl.h>

#include <cmath>

#include "effects/common/clock_color.h"

namespace ballistic {
namespace {

constexpr float kDrift = 1.0f;         // coefficient of t² in x: the steady push towards +x
constexpr float kFall = 1.0f;          // coefficient of t² in y: a slow pull downwards
constexpr double kFadeFactor = 0.05;   // brightness lost per frame, times cos² of the flight time
constexpr double kTimeStep = 0.05;     // flight time gained per frame
constexpr float kFloor = -50.0f;       // a particle below this height is relaunched
constexpr float kRedDivisor = 2.0f;    // Fading: red is half the brightness
constexpr float kGreenDivisor = 3.0f;  // Fading: green is a third of it

// Brightness b and flight time t are the values of this frame, before the updates.
void setColor(const Particle& p, LinkedColor color, double b, double t) {
  switch (color) {
    case LinkedColor::Fading:
      glColor3f(static_cast<float>(b / kRedDivisor), static_cast<float>(b / kGreenDivisor), static_cast<float>(b));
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

}  // namespace

void stepLinked(Particle& p, LinkedColor color) {
  const double t = p.flightTime;
  const double b = p.brightness;
  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.velocityX * t + p.launchX + kDrift * tSquared);
  const float y = static_cast<float>(p.velocityY * t + p.launchY - kFall * tSquared);

  setColor(p, color, b, t);
  glVertex3f(x, y, 0);

  p.brightness = static_cast<float>(b - kFadeFactor * std::pow(std::cos(t), 2.0));
  p.flightTime = static_cast<float>(t + kTimeStep);
  if (y < kFloor) {
    spawnParticle(p, kLinkedLaunchSpeed);  // no GL call: safe inside the frame's glBegin
  }
}

}  // namespace ballistic
