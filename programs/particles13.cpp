// particles13: 1000 streaks spread out of plane, fading by height.
// Streaks launched together drift out of step, since the higher ones fade faster.
#include "effects/streak/streak_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 1000;         // records in the pool
streak::Particle particles[kParticleCount];  // the pool, recycled in place

constexpr streak::FountainVariant kFountain{
    .velocityZ = streak::VelocityZ::Tangent,
    .decay = streak::Decay::ByHeight,
};

void spawnParticle(int i) { streak::spawnParticle(particles[i], kFountain.velocityZ); }
void stepParticle(streak::Particle& p) { streak::stepFountain(p, kFountain); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::B,
                     .projection = kP90,
                     .rotation = SceneRotation::SpinAndTilt,
                     .batching = Batching::PerFrame,
                     .primitive = GL_LINES,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
