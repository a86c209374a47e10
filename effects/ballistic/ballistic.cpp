// The launch shared by the ballistic fountains.
#include "effects/ballistic/ballistic.h"

#include <cmath>

#include "frame/frame.h"

namespace ballistic {
namespace {

constexpr int kFirstLaunchDegree = 30;  // launches spread over 30° to 59°
constexpr int kLaunchDegrees = 30;      // whole degrees to draw from
constexpr float kHalfTurnDeg = 180.0f;  // degrees in a half turn
constexpr float kPi = 3.1415927f;
constexpr float kColorDivisor = 100.0f;  // random colour steps of 0.01

float randomColorComponent() { return static_cast<float>(randomBelow(100) / double{kColorDivisor}); }

}  // namespace

void spawnParticle(Particle& p, double launchSpeed) {
  const int degrees = kFirstLaunchDegree + randomBelow(kLaunchDegrees);
  // Divided first, then multiplied, in double precision; the angle is kept as a float.
  const float launchAngle = static_cast<float>(degrees / double{kHalfTurnDeg} * double{kPi});
  const double cosine = std::cos(double{launchAngle});
  const double sine = std::sin(double{launchAngle});

  p.launchX = static_cast<float>(cosine);
  p.launchY = static_cast<float>(sine);
  p.velocityX = static_cast<float>(cosine * launchSpeed);
  p.velocityY = static_cast<float>(sine * launchSpeed);
  p.red = randomColorComponent();  // drawn in this order: red, green, blue
  p.green = randomColorComponent();
  p.blue = randomColorComponent();
  p.brightness = 1.0f;
  p.flightTime = 0.0f;
}

}  // namespace ballistic
