// The flat fountain's spawn and per-particle step, for its textured-square and line-loop
// programs.
#include "effects/flat/flat_fountain.h"

#include <GL/gl.h>

#include <cmath>

#include "effects/common/textured_square.h"

namespace flat {
namespace {

constexpr float kHalfGravity = 4.905f;  // coefficient of t² in y
constexpr float kColorDivisor = 2.0f;   // green and blue are half the brightness: light red
constexpr double kFade = 0.025;         // brightness lost per frame
constexpr double kTimeStep = 0.05;      // flight time gained per frame
constexpr float kFloor = -50.0f;        // a particle below this height is relaunched

}  // namespace

void spawnParticle(Particle& p) { ballistic::spawnParticle(p, kLaunchSpeed); }

void stepFlat(Particle& p, FlatVariant variant) {
  const double t = p.flightTime;
  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.velocityX * t + p.launchX + variant.sideways * tSquared);
  const float y = static_cast<float>(p.velocityY * t + p.launchY - kHalfGravity * tSquared);

  const float halfBrightness = static_cast<float>(p.brightness / double{kColorDivisor});
  glColor3f(p.brightness, halfBrightness, halfBrightness);
  switch (variant.look) {
    case FlatLook::TexturedSquares:
      common::drawTexturedSquare(x, y);
      break;
    case FlatLook::LoopVertex:
      glVertex3f(x, y, 0);
      break;
  }

  p.brightness = static_cast<float>(p.brightness - kFade);
  p.flightTime = static_cast<float>(p.flightTime + kTimeStep);
  if (y < kFloor) {
    spawnParticle(p);  // no GL call: safe inside the frame's glBegin
  }
}

}  // namespace flat
