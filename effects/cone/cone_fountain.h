// The cone fountain: points on parabolas from the 30°-59° arc, lifted along +z by their
// distance from the z axis so the fountain lies on a cone, in a spinning, tumbling scene.
#pragma once

#include <GL/gl.h>

#include <cmath>

#include "effects/ballistic/ballistic.h"

namespace cone {

// The record and the launch are the ballistic fountains': the same nine fields, launched from
// the same arc at a speed of 10; the clock-coloured programs draw with the colour fields.
using Particle = ballistic::Particle;

// How a launch colours the particle.
enum class SpawnColor {
  Random,     // red, green, blue drawn in turn as randomBelow(100) / 100; speed held as a double
  FromClock,  // the colorClock cycle of the moment, no random draw; speed held as a float
};

// The colour a particle is drawn in.
enum class DrawColor {
  Brightness,          // (brightness, brightness / 2, brightness / 4): orange fading to black
  Own,                 // the spawn colour as it is; brightness only times the flight
  OwnTimesBrightness,  // the spawn colour dimmed by the brightness
};

// How far a point is lifted along +z.
enum class Lift {
  Distance,               // its distance from the z axis: one cone for the whole fountain
  DistanceOverVelocityY,  // that distance over the particle's vertical launch speed: flatter cones
};

// What tells the cone fountains apart.
struct Variant {
  SpawnColor spawnColor;
  DrawColor drawColor;
  Lift lift;
  double fadeFactor;  // k: brightness lost per frame is k * cos²(flight time)
};

constexpr double kSlowFade = 0.01;   // fade factor with which the floor ends every flight
constexpr double kFastFade = 0.025;  // fade factor with which the fade ends every flight, in 72 frames

constexpr float kDrift = 1.0f;          // coefficient of t² in x: the steady push towards +x
constexpr float kHalfGravity = 4.905f;  // coefficient of t² in y
constexpr double kGreenDivisor = 2.0;   // orange look: green is half the brightness
constexpr double kBlueDivisor = 4.0;    // orange look: blue is a quarter of the brightness
constexpr double kTimeStep = 0.05;      // flight time gained per frame
constexpr float kFloor = -50.0f;        // a particle below this height is relaunched

// Relaunches p from a random whole degree of 30 to 59 on the unit circle, at speed 10 along
// the same direction, coloured by `color`, at full brightness. Makes no GL call.
void spawnParticle(Particle& p, SpawnColor color);

// Draws p as one vertex (inside the frame's glBegin(GL_POINTS)) at the position its flight
// time gives, lifted onto the variant's cone; fades it, advances its flight time, and
// relaunches it once its brightness is below 0 or that position lay below the floor.
inline void stepCone(Particle& p, const Variant& variant) {
  const double t = p.flightTime;
  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.velocityX * t + p.launchX + kDrift * tSquared);
  const float y = static_cast<float>(p.velocityY * t + p.launchY - kHalfGravity * tSquared);
  const double distance = std::sqrt(std::pow(double{x}, 2.0) + std::pow(double{y}, 2.0));
  const float z = static_cast<float>(variant.lift == Lift::Distance ? distance : distance / p.velocityY);

  switch (variant.drawColor) {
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
  glVertex3f(x, y, z);

  p.brightness = static_cast<float>(p.brightness - variant.fadeFactor * std::pow(std::cos(t), 2.0));
  p.flightTime = static_cast<float>(p.flightTime + kTimeStep);
  if (p.brightness < 0 || y < kFloor) {
    spawnParticle(p, variant.spawnColor);
  }
}

}  // namespace cone
