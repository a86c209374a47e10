// The tumbling fountain: particles on parabolas pulled down and pushed towards +x, light
// yellow fading to black in 20 frames, relaunched once they fall below y = -50.
#pragma once

#include "effects/ballistic/ballistic.h"

namespace ballistic {

constexpr double kTumblingLaunchSpeed = 15.0;  // units per unit of flight time

// What is drawn for one particle, each inside its own glBegin/glEnd.
enum class TumblingLook {
  Points,           // one point at the particle
  TexturedSquares,  // a unit square with texture coordinates, lower-left corner at the particle
};

// Draws p as `look` at the position its flight time gives, fades it, advances its flight
// time, and relaunches it once that position lay below the floor.
void stepTumbling(Particle& p, TumblingLook look);

}  // namespace ballistic
