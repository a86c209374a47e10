// The tumbling fountain's per-particle step.
#include "effects/ballistic/tumbling_fountain.h"

#include <GL/gl.h>

#include <cmath>

#include "effects/common/textured_square.h"

namespace ballistic {
namespace {

constexpr float kDrift = 1.0f;          // coefficient of t² in x: the steady push towards +x
constexpr float kHalfGravity = 4.905f;  // coefficient of t² in y
constexpr float kBlueDivisor = 2.0f;    // blue is half the brightness: light yellow
constexpr double kFade = 0.05;          // brightness lost per frame
constexpr double kTimeStep = 0.05;      // flight time gained per frame
constexpr float kFloor = -50.0f;        // a particle below this height is relaunched

}  // namespace

void stepTumbling(Particle& p, TumblingLook look) {
  const double t = p.flightTime;
  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.velocityX * t + p.launchX + kDrift * tSquared);
  const float y = static_cast<float>(p.velocityY * t + p.launchY - kHalfGravity * tSquared);

  glColor3f(p.brightness, p.brightness, static_cast<float>(p.brightness / double{kBlueDivisor}));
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

  p.brightness = static_cast<float>(p.brightness - kFade);
  p.flightTime = static_cast<float>(p.flightTime + kTimeStep);
  if (y < kFloor) {
    spawnParticle(p, kTumblingLaunchSpeed);
  }
}

}  // namespace ballistic
