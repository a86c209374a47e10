// The quad jets' spawn rule, frame-time step and per-particle step.
// Shared by particles18 to particles22, which differ in the Jet they pass.
#include "effects/quad-jet/quad_jet.h"

#include <GL/gl.h>

#include <cmath>

#include "effects/common/clock_color.h"
#include "effects/common/random_draws.h"

namespace quadJet {

float lastHalfSize = 0.0f;

namespace {

constexpr float kLaunchSpeed = 10.0f;       // units per unit of flight time
constexpr double kColourComponents = 3.0;   // divisor of the colour sum: its mean
constexpr double kSizeNumerator = 0.1;      // numerator of the half-size 0.1 / m, units
constexpr double kBrightnessOffset = 0.01;  // added to the brightness before it divides the age
constexpr double kFadedBrightness = 0.1;    // at or below it a quad stops growing by its brightness
constexpr double kTenthDivisor = 10.0;      // a tenth square's corners lie s / 10 from its centre
constexpr double kDecayPerHeight = 0.01;    // brightness lost per frame per unit of height
constexpr double kDecayPerAge = 0.05;       // brightness lost per frame per unit of flight time

float halfSizeOf(const Particle& p, HalfSize rule, double t) {
  const double brightness = p.brightness;
  switch (rule) {
    case HalfSize::ColourOverBrightness: {
      const float meanColour = static_cast<float>((double{p.red} + p.green + p.blue) / kColourComponents * brightness);
      return static_cast<float>(kSizeNumerator / meanColour);
    }
    case HalfSize::AgeOverBrightness: {
      const float divisor = static_cast<float>(brightness + kBrightnessOffset);
      return static_cast<float>(t / divisor);
    }
    case HalfSize::AgeOverBrightnessFloored:
      // The float brightness against the double 0.1: the float nearest 0.1 counts as above it.
      return static_cast<float>(t / (brightness > kFadedBrightness ? brightness : kFadedBrightness));
    case HalfSize::AgeOverBrightnessHeld:
      return brightness > kFadedBrightness ? static_cast<float>(t / brightness) : lastHalfSize;
  }
  return 0.0f;
}

void drawQuad(float x, float y, float s, Corners corners) {
  const double h = corners == Corners::TenthSquare ? s / kTenthDivisor : double{s};
  const float right = static_cast<float>(x + h);
  const float top = static_cast<float>(y + h);
  // A bar reaches back to (-h, -h) beside the origin, where the jet starts; a square is
  // centred on the particle.
  const bool bar = corners == Corners::BarFromOrigin;
  const float left = static_cast<float>(bar ? -h : x - h);
  const float bottom = static_cast<float>(bar ? -h : y - h);
  glVertex3f(right, top, 0);
  glVertex3f(right, bottom, 0);
  glVertex3f(left, bottom, 0);
  glVertex3f(left, top, 0);
}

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

void stepParticle(Particle& p, const Jet& jet) {
  const double t = p.flightTime;
  const float x = static_cast<float>(p.launchX + p.velocityX * t + p.acceleration * std::pow(t, 2.0));
  const float y = static_cast<float>(p.launchY + p.velocityY * t);

  const float s = halfSizeOf(p, jet.halfSize, t);
  lastHalfSize = s;

  const double brightness = p.brightness;
  glColor3f(static_cast<float>(p.red * brightness), static_cast<float>(p.green * brightness),
            static_cast<float>(p.blue * brightness));
  drawQuad(x, y, s, jet.corners);

  const double height = y;
  const double loss =
      jet.decay == Decay::ByHeight ? kDecayPerHeight * std::sqrt(std::pow(height, 2.0)) : kDecayPerAge * t;
  p.brightness = static_cast<float>(p.brightness - loss);
  p.flightTime = static_cast<float>(p.flightTime + double{flightTimeStep});
  if (p.brightness < 0) {
    spawnParticle(p, jet);
  }
}

}  // namespace quadJet
