// particles14: particles13 with 10000 streaks.
// The same fountain of streaks spread out of plane and fading by height, ten times as dense.
#include "effects/streak/streak_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 10000;        // records in the pool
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
