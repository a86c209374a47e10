// The ballistic fountains' record and their launch from the unit-circle arc at 30° to 59°.
// Shared by the tumbling, linked and flat fountains, which differ in launch speed.
#pragma once

#include "frame/record.h"

namespace ballistic {

// What the steps of the tumbling and the linked fountain share.
constexpr float kDrift = 1.0f;      // coefficient of t² in x: the steady push towards +x
constexpr double kTimeStep = 0.05;  // flight time gained per frame
constexpr float kFloor = -50.0f;    // a particle below this height is relaunched

// One particle. The position is never stored: each frame computes it from these fields.
struct Particle {
  float launchX;    // launch point on the unit circle: cos(launch angle)
  float launchY;    // sin(launch angle)
  float velocityX;  // launch velocity, units per unit of flight time
  float velocityY;
  float red;  // the launch colour; the ballistic fountains draw from other fields
  float green;
  float blue;
  float brightness;  // 1 at launch, lowered every frame, never clamped
  float flightTime;  // 0 at launch, +0.05 every frame
};

// The record as the page and the frame tap show it: every field, in the order of the struct.
constexpr RecordField kParticleFields[] = {
    PARTICLE_FIELD(Particle, launchX, "units"),
    PARTICLE_FIELD(Particle, launchY, "units"),
    PARTICLE_FIELD(Particle, velocityX, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, velocityY, "units per unit of flight time"),
    PARTICLE_FIELD(Particle, red, "0 to 1"),
    PARTICLE_FIELD(Particle, green, "0 to 1"),
    PARTICLE_FIELD(Particle, blue, "0 to 1"),
    PARTICLE_FIELD(Particle, brightness, ""),
    PARTICLE_CLOCK(Particle, flightTime, "0.05 a frame"),
};
static_assert(describesRecord<Particle>(kParticleFields),
              "every field of Particle needs its line in kParticleFields, in order");
constexpr RecordDescription describeRecord(const Particle*) { return describe(kParticleFields); }

// Sets p's launch point and velocity: a random whole degree of 30 to 59 on the unit circle, at
// launchSpeed along the same direction (one draw). The colour and timing fields stay as they are.
void launchFromArc(Particle& p, double launchSpeed);

// Relaunches p from the arc at launchSpeed with a random colour (three more draws: red, green,
// blue) and full brightness. Makes no GL call.
void spawnParticle(Particle& p, double launchSpeed);

}  // namespace ballistic
