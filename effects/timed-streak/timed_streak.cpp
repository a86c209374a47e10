// The timed streak jet's spawn rule; its step is inline in the header, compiled into each of
// particles15, particles16 and particles17 with the Jet it passes.
#include "effects/timed-streak/timed_streak.h"

#include <cmath>

#include "effects/common/clock_color.h"
#include "effects/common/random_draws.h"

namespace timedStreak {
namespace {

constexpr float kLaunchSpeed = 10.0f;  // units per unit of flight time

}  // namespace

void spawnParticle(Particle& p, const Jet& jet) {
  const float launchAngle = common::drawShallowAngle();
  const double cosine = std::cos(double{launchAngle});
  const double sine = std::sin(double{launchAngle});
  const double tangent = std::tan(double{launchAngle});

  switch (jet.launchPoint) {
    case LaunchPoint::Arc:
      p.launchX = static_cast<float>(cosine);
      p.launchY = static_cast<float>(sine);
      p.launchZ = static_cast<float>(cosine);
      break;
    case LaunchPoint::Origin:
      p.launchX = 0.0f;
      p.launchY = 0.0f;
      p.launchZ = 0.0f;
      break;
  }
  p.velocityX = static_cast<float>(cosine * kLaunchSpeed);
  p.velocityY = static_cast<float>(sine * kLaunchSpeed);
  p.velocityZ = static_cast<float>((jet.liftZ == LiftZ::Tangent ? tangent : cosine) * kLaunchSpeed);
  p.accelerationZ = jet.accelerationZ;

  const common::Color color = common::colorFromClock();
  p.red = color.red;
  p.green = color.green;
  p.blue = color.blue;
  p.brightness = 1.0f;
  p.flightTime = 0.0f;
}

}  // namespace timedStreak
