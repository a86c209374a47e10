// particles04: a flat fountain of 50 particles joined into one closed line loop.
// The loop runs through the particles in pool order, wherever each one is in its flight.
#include "effects/flat/flat_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 50;         // records in the pool
flat::Particle particles[kParticleCount];  // the pool, recycled in place

void spawnParticle(int i) { flat::spawnParticle(particles[i]); }
void stepParticle(flat::Particle& p) { flat::stepFlat(p, flat::kLineLoop); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::A,
                     .projection = kP45,
                     .rotation = SceneRotation::None,
                     .batching = Batching::PerFrame,
                     .primitive = GL_LINE_LOOP,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
