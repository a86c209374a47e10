// The timed streak jet's spawn rule, frame-time step and per-particle step.
// Shared by particles15, particles16 and particles17, which differ in the Jet they pass.
#include "effects/timed-streak/timed_streak.h"

#include <cmath>

#include "effects/common/clock_color.h"
#include "effects/common/random_draws.h"
#include "effects/streak/streak_segment.h"

namespace timedStreak {
namespace {

constexpr float kLaunchSpeed = 10.0f;      // units per unit of flight time
constexpr double kDecayPerHeight = 0.001;  // brightness lost per frame per unit of height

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

void stepParticle(Particle& p, const Jet& jet) {
  const double t = p.flightTime;
  const float x = static_cast<float>(p.launchX + p.velocityX * t);
  const float y = static_cast<float>(p.launchY + p.velocityY * t);
  const float z = static_cast<float>(p.launchZ + p.velocityZ * t + p.accelerationZ * std::pow(t, 2.0));

  streak::drawStreak(x, y, z, p.red, p.green, p.blue, p.brightness);

  const double height = y;
  p.brightness = static_cast<float>(p.brightness - kDecayPerHeight * std::sqrt(std::pow(height, 2.0)));
  p.flightTime = static_cast<float>(p.flightTime + double{flightTimeStep});
  if (p.brightness < 0) {
    spawnParticle(p, jet);
  }
}

}  // namespace timedStreak
