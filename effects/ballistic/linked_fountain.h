// The linked fountain: a flat, unrotated fountain whose particles are single vertices of one
// primitive per frame, so consecutive particles of the pool are joined into segments or triangles.
#pragma once

#include "effects/ballistic/ballistic.h"

namespace ballistic {

constexpr double kLinkedLaunchSpeed = 10.0;  // units per unit of flight time

// How a vertex is coloured from its particle's brightness b, flight time t and launch values.
enum class LinkedColor {
  Fading,      // (b / 2, b / 3, b): violet-blue fading to black
  Pink,        // (cos(b / 20), sin(b / 25), 1 - 0.5 cos(b / 17)): pink for the whole flight
  FromLaunch,  // (b / velocityX, t b / velocityY, b / launchX), blue starting above 1
};

// Emits p's vertex (inside the frame's glBegin) in `color` at the position its flight time
// gives, fades it by 0.05 cos² of that time, advances the time, and relaunches p once that
// position lay below the floor.
void stepLinked(Particle& p, LinkedColor color);

}  // namespace ballistic
