// The flat fountain: 50 particles seen head-on, light red fading to black in 40 frames, drawn
// as textured squares pushed towards +x or as one closed line loop, relaunched below y = -50.
#pragma once

#include "effects/ballistic/ballistic.h"

namespace flat {

// The record and the launch are the ballistic fountains' own: the same nine fields and the
// same draw from the 30°-59° arc, here at a launch speed of 10.
using Particle = ballistic::Particle;

constexpr double kLaunchSpeed = 10.0;  // units per unit of flight time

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
void stepFlat(Particle& p, FlatVariant variant);

}  // namespace flat
