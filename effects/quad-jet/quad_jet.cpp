// The quad jets' spawn rule and the last half-size; the step is inline in the header,
// compiled into each of particles18 to particles22 with the Jet it passes.
#include "effects/quad-jet/quad_jet.h"

#include <cmath>

#include "effects/common/clock_color.h"
#include "effects/common/random_draws.h"

namespace quadJet {

float lastHalfSize = 0.0f;

namespace {

constexpr float kLaunchSpeed = 10.0f;  // units per unit of flight time

}  // namespace

void spawnParticle(Particle& p, const Jet& jet) {
  const float launchAngle = common::drawShallowAngle();
  const double cosine = std::cos(double{launchAngle});
  const double sine = std::sin(double{launchAngle});

  switch (jet.launchPoint) {
    case LaunchPoint::Origin:
      p.launchX = 0.0f;
      p.launchY = 0.0f;
      p.launchZ = 0.0f;
      break;
    case LaunchPoint::Arc:
      p.launchX = static_cast<float>(cosine);
      p.launchY = static_cast<float>(sine);
      p.launchZ = static_cast<float>(cosine);
      break;
  }
  p.velocityX = static_cast<float>(cosine * kLaunchSpeed);
  p.velocityY = static_cast<float>(sine * kLaunchSpeed);
  p.velocityZ = static_cast<float>(cosine * kLaunchSpeed);
  p.acceleration = 0.0f;

  const common::Color color = common::colorFromClock();
  p.red = color.red;
  p.green = color.green;
  p.blue = color.blue;
  p.brightness = 1.0f;
  p.flightTime = 0.0f;
}

}  // namespace quadJet
