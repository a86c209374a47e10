// The quad jets: a narrow jet launched at 3° to 6° along +x, each particle one flat-coloured quad
// in the plane z = 0 that grows as it fades, advanced by the measured time between frames.
#pragma once

#include "effects/common/flight_clock.h"

namespace quadJet {

// One particle. The position is never stored: each frame computes it from these fields.
struct Particle {
  float launchX;  // launch point
  float launchY;
  float launchZ;    // set at launch, never read: every quad lies in z = 0
  float velocityX;  // launch velocity, units per unit of flight time
  float velocityY;
  float velocityZ;     // set at launch, never read
  float acceleration;  // coefficient of flightTime² in x; 0 at launch
  float red;           // colour, from colorClock at launch
  float green;
  float blue;
  float brightness;  // multiplier of the colour: 1 at launch, lowered every frame; sets the size
  float flightTime;  // 0 at launch; one unit is 920 ms of real time
};

// Where a jet starts.
enum class LaunchPoint {
  Origin,  // (0, 0, 0)
  Arc,     // (cos a, sin a, cos a) for the launch angle a
};

// How big the quad of a particle is: its half-size s.
enum class HalfSize {
  ColourOverBrightness,      // s = 0.1 / m, m = the mean of the colour times the brightness
  AgeOverBrightness,         // s = t / (brightness + 0.01)
  AgeOverBrightnessFloored,  // s = t / brightness while brightness > 0.1, else t / 0.1
  AgeOverBrightnessHeld,     // s = t / brightness while brightness > 0.1, else lastHalfSize
};

// Where the four corners go, in drawing order.
enum class Corners {
  BarFromOrigin,  // (x + s, y + s), (x + s, -s), (-s, -s), (-s, y + s): a bar from the origin
  Square,         // (x + s, y + s), (x + s, y - s), (x - s, y - s), (x - s, y + s)
  TenthSquare,    // as Square with h = s / 10 in place of s
};

// What the brightness loses per frame.
enum class Decay {
  ByHeight,  // 0.01 times the absolute height of this frame's position
  ByAge,     // 0.05 times the flight time before this frame's step
};

// What sets one program's jet apart from its siblings.
struct Jet {
  LaunchPoint launchPoint;
  HalfSize halfSize;
  Corners corners;
  Decay decay;
};

// The shared flight-time step of the timed effects: flightTimeStep, frameDeltaMs() / 920, set
// once per frame by the program's frame-time hook takeFrameTime.
using common::flightTimeStep;
using common::takeFrameTime;

// The half-size last computed by any particle, in this frame or an earlier one; 0 until one is.
// Faded quads under HalfSize::AgeOverBrightnessHeld keep it.
extern float lastHalfSize;

// Relaunches p at a random angle of about 3° to 6° (one draw), in the colour of the current
// colorClock, at full brightness, with no acceleration. Makes no GL call.
void spawnParticle(Particle& p, const Jet& jet);

// Draws p as one quad inside the frame's glBegin(GL_QUADS), fades it, advances its flight
// time by flightTimeStep, and relaunches it once its brightness has dropped below 0. No
// division is guarded: a zero divisor gives an infinite size, and the quad is still drawn.
void stepParticle(Particle& p, const Jet& jet);

}  // namespace quadJet
