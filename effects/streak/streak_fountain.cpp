// The streak fountain's launch; its step is inline in the header, compiled into each of the
// three streak fountain programs with the FountainVariant it passes.
#include "effects/streak/streak_fountain.h"

#include <cmath>

#include "effects/common/clock_color.h"
#include "effects/common/random_draws.h"

namespace streak {
namespace {

constexpr float kLaunchSpeed = 10.0f;  // units per unit of flight time

}  // namespace

void spawnParticle(Particle& p, VelocityZ velocityZ) {
  const double a = common::drawArcAngle();
  const double cosine = std::cos(a);
  const double sine = std::sin(a);

  p.launchX = static_cast<float>(cosine);
  p.launchY = static_cast<float>(sine);
  p.launchZ = static_cast<float>(cosine);
  p.velocityX = static_cast<float>(cosine * kLaunchSpeed);
  p.velocityY = static_cast<float>(sine * kLaunchSpeed);
  p.velocityZ = static_cast<float>((velocityZ == VelocityZ::AlongX ? cosine : std::tan(a)) * kLaunchSpeed);

  const common::Color c = common::colorFromClock();
  p.red = c.red;
  p.green = c.green;
  p.blue = c.blue;
  p.brightness = 1.0f;
  p.flightTime = 0.0f;
}

}  // namespace streak
