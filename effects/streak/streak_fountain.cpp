// The streak fountain's launch and per-particle step.
// The three streak fountain programs differ only in the FountainVariant they pass.
#include "effects/streak/streak_fountain.h"

#include <cmath>

#include "effects/common/clock_color.h"
#include "effects/common/random_draws.h"
#include "effects/streak/streak_segment.h"

namespace streak {
namespace {

constexpr float kLaunchSpeed = 10.0f;   // units per unit of flight time
constexpr float kDrift = 1.0f;          // coefficient of t² in x and z
constexpr float kHalfGravity = 4.905f;  // coefficient of t² in y
constexpr double kTimeDecay = 0.05;     // ByFlightTime: brightness lost per frame at cos² = 1
constexpr double kHeightDecay = 0.001;  // ByHeight: brightness lost per frame and unit of height
constexpr double kTimeStep = 0.05;      // flight time gained per frame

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

void stepFountain(Particle& p, const FountainVariant& variant) {
  const double t = p.flightTime;
  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.launchX + p.velocityX * t + kDrift * tSquared);
  const float y = static_cast<float>(p.launchY + p.velocityY * t - kHalfGravity * tSquared);
  const float z = static_cast<float>(p.launchZ + p.velocityZ * t + kDrift * tSquared);

  drawStreak(x, y, z, p.red, p.green, p.blue, p.brightness);

  const double loss = variant.decay == Decay::ByFlightTime ? kTimeDecay * std::pow(std::cos(t), 2.0)
                                                           : kHeightDecay * std::sqrt(std::pow(double{y}, 2.0));
  p.brightness = static_cast<float>(p.brightness - loss);
  p.flightTime = static_cast<float>(p.flightTime + kTimeStep);
  if (p.brightness < 0) {
    spawnParticle(p, variant.velocityZ);
  }
}

}  // namespace streak
