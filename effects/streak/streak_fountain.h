// The streak fountain: radial streaks with a coloured head and a black tail, launched from
// the 30°-59° arc under gravity and a drift along +x and +z, in a spinning, tumbling scene.
#pragma once

#include <cmath>

#include "effects/streak/streak_segment.h"
#include "frame/record.h"

namespace streak {

constexpr float kDrift = 1.0f;          // coefficient of t² in x and z
constexpr float kHalfGravity = 4.905f;  // coefficient of t² in y
constexpr double kTimeDecay = 0.05;     // ByFlightTime: brightness lost per frame at cos² = 1
constexpr double kHeightDecay = 0.001;  // ByHeight: brightness lost per frame and unit of height
constexpr double kTimeStep = 0.05;      // flight time gained per frame

// One particle. The position is never stored: each frame computes it from these fields.
struct Particle {
  float launchX;    // launch point: cos(launch angle)
  float launchY;    // sin(launch angle)
  float launchZ;    // cos(launch angle)
  float velocityX;  // launch velocity, units per unit of flight time: 10 cos(launch angle)
  float velocityY;  // 10 sin(launch angle)
  float velocityZ;  // by the variant: 10 cos or 10 tan of the launch angle
  float red;        // head colour, from colorClock at launch
  float green;
  float blue;
  float brightness;  // multiplier of the head colour; 1 at launch, below 0 the flight ends
  float flightTime;  // 0 at launch, +0.05 every frame
};

// The record as the page and the frame tap show it: every field, in the order of the struct.
constexpr RecordField kParticleFields[] = {
    PARTICLE_FIELD(Particle, launchX, "units"),
    PARTICLE_FIELD(Particle, launchY, "units"),
    PARTICLE_FIELD(Particle, launchZ, "units"),
    PARTICLE_FIELD(Particle, velocityX, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, velocityY, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, velocityZ, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, red, "0 to 1"),
    PARTICLE_FIELD(Particle, green, "0 to 1"),
    PARTICLE_FIELD(Particle, blue, "0 to 1"),
    PARTICLE_FIELD(Particle, brightness, ""),
    PARTICLE_CLOCK(Particle, flightTime, "0.05 a frame"),
};
static_assert(describesRecord<Particle>(kParticleFields),
              "every field of Particle needs its line in kParticleFields, in order");
constexpr RecordDescription describeRecord(const Particle*) { return describe(kParticleFields); }

// The z component of the launch velocity.
enum class VelocityZ {
  AlongX,   // equal to the x component: the particle stays in the vertical plane x = z
  Tangent,  // 10 tan(launch angle), about 5.77 to 16.64: out of that plane
};

// How much brightness a particle loses after each drawing.
enum class Decay {
  ByFlightTime,  // 0.05 cos²(flight time): every particle lives exactly 50 frames
  ByHeight,      // 0.001 |y|: nothing at height 0, more the farther from it
};

// What tells the streak fountains apart.
struct FountainVariant {
  VelocityZ velocityZ;
  Decay decay;
};

// Relaunches p from a random whole degree of 30 to 59, in the colour of the current
// colorClock, at full brightness. Makes no GL call.
void spawnParticle(Particle& p, VelocityZ velocityZ);

// Draws p as one streak (inside the frame's glBegin(GL_LINES)) at the position its flight
// time gives, lets its brightness decay, advances its flight time, and relaunches it once
// its brightness is below 0.
inline void stepFountain(Particle& p, const FountainVariant& variant) {
  const double t = p.flightTime;
  const double tSquared = std::pow(t, 2.0);
  const float x = static_cast<float>(p.launchX + p.velocityX * t + kDrift * tSquared);
  const float y = static_cast<float>(p.launchY + p.velocityY * t - kHalfGravity * tSquared);
  const float z = static_cast<float>(p.launchZ + p.velocityZ * t + kDrift * tSquared);

  drawStreak(x, y, z, p.red, p.green, p.blue, p.brightness);

  const double loss = variant.decay == Decay::ByFlightTime ? kTimeDecay * std::pow(std::cos(t), 2.0)
                                                           : kHeightDecay * std::sqrt(std::pow(double{y}, 2.0));
  p.brightness = static_cast<float>(p.brightness - loss);
  p.flightTime = static_cast<float>(p.flightTime + kTimeStep);
  if (p.brightness < 0) {
    spawnParticle(p, variant.velocityZ);
  }
}

}  // namespace streak
