// particles06: a linked fountain of 100 particles joined in threes into pink triangles.
// Consecutive particles of the pool make one triangle, stretching as they drift apart in flight.
#include "effects/ballistic/linked_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 100;             // records in the pool
ballistic::Particle particles[kParticleCount];  // the pool, recycled in place

void spawnParticle(int i) { ballistic::spawnParticle(particles[i], ballistic::kLinkedLaunchSpeed); }
void stepParticle(ballistic::Particle& p) { ballistic::stepLinked(p, ballistic::LinkedColor::Pink); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::A,
                     .projection = kP45,
                     .rotation = SceneRotation::None,
                     .batching = Batching::PerFrame,
                     .primitive = GL_TRIANGLES,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
