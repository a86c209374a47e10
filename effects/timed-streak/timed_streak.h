// The timed streak jet: line streaks launched at 3° to 6° along +x that rush towards the viewer,
// advanced by the measured time between frames and fading by their height, frame by frame.
#pragma once

#include "effects/common/flight_clock.h"

namespace timedStreak {

// One particle. The position is never stored: each frame computes it from these fields.
struct Particle {
  float launchX;  // launch point
  float launchY;
  float launchZ;
  float velocityX;  // launch velocity, units per unit of flight time
  float velocityY;
  float velocityZ;
  float accelerationZ;  // coefficient of flightTime² in z: the rush towards the viewer
  float red;            // head colour, from colorClock at launch
  float green;
  float blue;
  float brightness;  // multiplier of the head colour: 1 at launch, lowered every frame
  float flightTime;  // 0 at launch; one unit is 920 ms of real time
};

// Where a jet starts.
enum class LaunchPoint {
  Arc,     // (cos a, sin a, cos a) for the launch angle a
  Origin,  // (0, 0, 0)
};

// The z component of the launch velocity, before it is scaled by the launch speed.
enum class LiftZ {
  Tangent,  // tan a
  Cosine,   // cos a
};

// What sets one program's jet apart from its siblings.
struct Jet {
  LaunchPoint launchPoint;
  LiftZ liftZ;
  float accelerationZ;  // coefficient of flightTime² in z, units per unit of flight time squared
};

// The shared flight-time step of the timed effects: flightTimeStep, frameDeltaMs() / 920, set
// once per frame by the program's frame-time hook takeFrameTime.
using common::flightTimeStep;
using common::takeFrameTime;

// Relaunches p at a random angle of about 3° to 6° (one draw), in the colour of the current
// colorClock, at full brightness. Makes no GL call.
void spawnParticle(Particle& p, const Jet& jet);

// Draws p as one streak inside the frame's glBegin(GL_LINES), fades it by 0.001 times its
// height, advances its flight time by flightTimeStep, and relaunches it once its brightness
// has dropped below 0.
void stepParticle(Particle& p, const Jet& jet);

}  // namespace timedStreak
