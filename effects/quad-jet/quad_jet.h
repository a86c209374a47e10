// The quad jets: a narrow jet launched at 3° to 6° along +x, each particle one flat-coloured quad
// in the plane z = 0 that grows as it fades, advanced by the measured time between frames.
#pragma once

#include <GL/gl.h>

#include <cmath>

#include "effects/common/flight_clock.h"
#include "frame/record.h"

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

// The record as the page and the frame tap show it: every field, in the order of the struct.
constexpr RecordField kParticleFields[] = {
    PARTICLE_FIELD(Particle, launchX, "units"),
    PARTICLE_FIELD(Particle, launchY, "units"),
    PARTICLE_FIELD(Particle, launchZ, "units"),
    PARTICLE_FIELD(Particle, velocityX, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, velocityY, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, velocityZ, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, acceleration, "units per unit of flight time squared"),
    PARTICLE_FIELD(Particle, red, "0 to 1"),
    PARTICLE_FIELD(Particle, green, "0 to 1"),
    PARTICLE_FIELD(Particle, blue, "0 to 1"),
    PARTICLE_FIELD(Particle, brightness, ""),
    PARTICLE_CLOCK(Particle, flightTime, "units of 920 ms"),
};
static_assert(describesRecord<Particle>(kParticleFields),
              "every field of Particle needs its line in kParticleFields, in order");
constexpr RecordDescription describeRecord(const Particle*) { return describe(kParticleFields); }

constexpr double kColourComponents = 3.0;   // divisor of the colour sum: its mean
constexpr double kSizeNumerator = 0.1;      // numerator of the half-size 0.1 / m, units
constexpr double kBrightnessOffset = 0.01;  // added to the brightness before it divides the age
constexpr double kFadedBrightness = 0.1;    // at or below it a quad stops growing by its brightness
constexpr double kTenthDivisor = 10.0;      // a tenth square's corners lie s / 10 from its centre
constexpr double kDecayPerHeight = 0.01;    // brightness lost per frame per unit of height
constexpr double kDecayPerAge = 0.05;       // brightness lost per frame per unit of flight time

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

// The half-size of p's quad under `rule`, at flight time t.
inline float halfSizeOf(const Particle& p, HalfSize rule, double t) {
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

// Emits the four corners of the quad of half-size s about the particle at (x, y), in drawing order.
inline void drawQuad(float x, float y, float s, Corners corners) {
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

// Draws p as one quad inside the frame's glBegin(GL_QUADS), fades it, advances its flight
// time by flightTimeStep, and relaunches it once its brightness has dropped below 0. No
// division is guarded: a zero divisor gives an infinite size, and the quad is still drawn.
inline void stepParticle(Particle& p, const Jet& jet) {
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
