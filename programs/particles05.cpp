// particles05: a linked fountain of 100 particles joined in pairs into line segments.
// Particles 2k and 2k + 1 are the ends of one segment, fading from violet-blue to black.
#include "effects/ballistic/linked_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 100;             // records in the pool
ballistic::Particle particles[kParticleCount];  // the pool, recycled in place

void spawnParticle(int i) { ballistic::spawnParticle(particles[i], ballistic::kLinkedLaunchSpeed); }
void stepParticle(ballistic::Particle& p) { ballistic::stepLinked(p, ballistic::LinkedColor::Fading); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::A,
                     .projection = kP45,
                     .rotation = SceneRotation::None,
                     .batching = Batching::PerFrame,
                     .primitive = GL_LINES,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
