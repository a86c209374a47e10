// The flat fountain: 50 particles seen head-on, light red fading to black in 40 frames, drawn
// as textured squares pushed towards +x or as one closed line loop, relaunched below y = -50.
#pragma once

#include <GL/gl.h>

#include <cmath>

#include "effects/ballistic/ballistic.h"
#include "effects/common/textured_square.h"

namespace flat {

// The record and the launch are the ballistic fountains' own: the same nine fields and the
// same draw from the 30°-59° arc, here at a launch speed of 10.
using Particle = ballistic::Particle;

constexpr double kLaunchSpeed = 10.0;   // units per unit of flight time
constexpr float kHalfGravity = 4.905f;  // coefficient of t² in y
constexpr float kColorDivisor = 2.0f;   // green and blue are half the brightness: light red
constexpr double kFade = 0.025;         // brightness lost per frame
constexpr double kTimeStep = 0.05;      // flight time gained per frame
constexpr float kFloor = -50.0f;        // a particle below this height is relaunched

// Relaunches p from the arc at kLaunchSpeed, with full brightness. Makes no GL call.
void spawnParticle(Particle& p);

// What is drawn for one particle.
enum class FlatLook {
  TexturedSquares,  // its own glBegin/glEnd: a unit square, lower-left corner at the particle
  LoopVertex,       // one vertex inside the frame's glBegin(GL_LINE_LOOP)
};

// What tells the two flat fountains apart.
struct FlatVariant {
  float sideways;  // coefficient of t² in x, units per unit of flight time squared
  FlatLook look;
};
constexpr FlatVariant kPushedSquares{5.0f, FlatLook::TexturedSquares};  // squares drifting right
constexpr FlatVariant kLineLoop{0.0f, FlatLook::LoopVertex};            // no push, one loop

// Draws p as `variant` at the position its flight time gives, fades it, advances its flight
// time, and relaunches it once that position lay below the floor.
inline void stepFlat(Particle& p, FlatVariant variant) {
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
