// The timed streak jet: line streaks launched at 3° to 6° along +x that rush towards the viewer,
// advanced by the measured time between frames and fading by their height, frame by frame.
#pragma once

#include <cmath>

#include "effects/common/flight_clock.h"
#include "effects/streak/streak_segment.h"
#include "frame/record.h"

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

// The record as the page and the frame tap show it: every field, in the order of the struct.
constexpr RecordField kParticleFields[] = {
    PARTICLE_FIELD(Particle, launchX, "units"),
    PARTICLE_FIELD(Particle, launchY, "units"),
    PARTICLE_FIELD(Particle, launchZ, "units"),
    PARTICLE_FIELD(Particle, velocityX, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, velocityY, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, velocityZ, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, accelerationZ, "units per unit of flight time squared"),
    PARTICLE_FIELD(Particle, red, "0 to 1"),
    PARTICLE_FIELD(Particle, green, "0 to 1"),
    PARTICLE_FIELD(Particle, blue, "0 to 1"),
    PARTICLE_FIELD(Particle, brightness, ""),
    PARTICLE_CLOCK(Particle, flightTime, "units of 920 ms"),
};
static_assert(describesRecord<Particle>(kParticleFields),
              "every field of Particle needs its line in kParticleFields, in order");
constexpr RecordDescription describeRecord(const Particle*) { return describe(kParticleFields); }

constexpr double kDecayPerHeight = 0.001;  // brightness lost per frame per unit of height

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
inline void stepParticle(Particle& p, const Jet& jet) {
  const double t = p.flightTime;
  const float x = static_cast<float>(p.launchX + p.velocityX * t);
  const float y = static_cast<float>(p.launchY + p.velocityY * t);
  const float z = static_cast<float>(p.launchZ + p.velocityZ * t + p.accelerationZ * std::pow(t, 2.0));

  streak::drawStreak(x, y, z, p.red, p.green, p.blue, p.brightness);

  const double height = y;
  p.brightness = static_cast<float>(p.brightness - kDecayPerHeight * std::sqrt(std::pow(height, 2.0)));
  p.flightTime = static_cast<float>(p.flightTime + double{flightTimeStep});
  if (p.brightness < 0) {
    spawnParticle(p, jet);
  }
}

}  // namespace timedStreak
