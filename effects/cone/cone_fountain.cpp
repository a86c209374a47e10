// The cone fountain's launch and per-particle step.
// The four cone programs differ only in the Variant they pass.
#include "effects/cone/cone_fountain.h"

#include <GL/gl.h>

#include <cmath>

#include "effects/common/clock_color.h"

namespace cone {
namespace {

constexpr double kLaunchSpeed = 10.0;       // units per unit of flight time (random colours)
constexpr float kClockLaunchSpeed = 10.0f;  // the same speed as the clock-coloured launch holds it
constexpr float kDrift = 1.0f;              // coefficient of t² in x: the steady push towards +x
constexpr float kHalfGravity = 4.905f;      // coefficient of t² in y
constexpr double kGreenDivisor = 2.0;       // orange look: green is half the brightness
constexpr double kBlueDivisor = 4.0;        // orange look: blue is a quarter of the brightness
constexpr double kTimeStep = 0.05;          // flight time gained per frame
constexpr float kFloor = -50.0f;            // a particle below this height is relaunched

void setDrawColor(const Particle& p, DrawColor look) {
  switch (look) {
    case DrawColor::Brightness:
      glColor3f(p.brightness, static_cast<float>(p.brightness / kGreenDivisor),
                static_cast<float>(p.brightness / kBlueDivisor));
      break;
    case DrawColor::Own:
      glColor3f(p.red, p.green, p.blue);
      break;
    case DrawColor::OwnTimesBrightness:
      glColor3f(static_cast<float>(p.red * double{p.brightness}), static_cast<float>(p.green * double{p.brightness}),
                static_cast<float>(p.blue * double{p.brightness}));
      break;
  }
}

}  // namespace

void spawnParticle(Particle& p, SpawnColor color) {
  switch (color) {
    case SpawnColor::Random:
      ballistic::spawnParticle(p, kLaunchSpeed);
      break;
    case SpawnColor::FromClock: {
      ballistic::launchFromArc(p, double{kClockLaunchSpeed});
      const common::Color c = common::colorFromClock();
      p.red = c.red;
      p.green = c.green;
      p.blue = c.blue;
      break;
    }
  }
  p.brightness = 1.0f;
  p.flightTime = 0.0f;
}

void stepCone(Particle& p, const Variant& variant) {
  const double t = p.flightTime;
  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.velocityX * t + p.launchX + kDrift * tSquared);
  const float y = static_cast<float>(p.velocityY * t + p.launchY - kHalfGravity * tSquared);
  const double distance = std::sqrt(std::pow(double{x}, 2.0) + std::pow(double{y}, 2.0));
  const float z = static_cast<float>(variant.lift == Lift::Distance ? distance : distance / p.velocityY);

  setDrawColor(p, variant.drawColor);
  glVertex3f(x, y, z);

  p.brightness = static_cast<float>(p.brightness - variant.fadeFactor * std::pow(std::cos(t), 2.0));
  p.flightTime = static_cast<float>(p.flightTime + kTimeStep);
  if (p.brightness < 0 || y < kFloor) {
    spawnParticle(p, variant.spawnColor);
  }
}

}  // namespace cone
