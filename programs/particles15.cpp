// particles15: a timed streak jet from the launch arc.
// 1000 streaks leave the unit circle at 3°-6°, rush towards the viewer and fade with height.
#include "effects/timed-streak/timed_streak.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 1000;              // records in the pool
timedStreak::Particle particles[kParticleCount];  // the pool, recycled in place
constexpr timedStreak::Jet kJet{
    .launchPoint = timedStreak::LaunchPoint::Arc,
    .liftZ = timedStreak::LiftZ::Tangent,
    .accelerationZ = 10.0f,  // units per unit of flight time squared, towards the viewer
};

void spawnParticle(int i) { timedStreak::spawnParticle(particles[i], kJet); }
void stepParticle(timedStreak::Particle& p) { timedStreak::stepParticle(p, kJet); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::B,
                     .projection = kP90,
                     .rotation = SceneRotation::None,
                     .batching = Batching::PerFrame,
                     .primitive = GL_LINES,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .takeFrameTime = timedStreak::takeFrameTime,
                     .pool = describePool(particles),
                 });
}
