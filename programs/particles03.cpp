// particles03: a flat fountain of 50 textured squares pushed towards +x.
// Light red squares leave the 30°-59° arc, fall, fade and drift far to the right.
#include "effects/flat/flat_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 50;         // records in the pool
flat::Particle particles[kParticleCount];  // the pool, recycled in place

void spawnParticle(int i) { flat::spawnParticle(particles[i]); }
void stepParticle(flat::Particle& p) { flat::stepFlat(p, flat::kPushedSquares); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::A,
                     .projection = kP45,
                     .rotation = SceneRotation::None,
                     .batching = Batching::PerParticle,
                     // Not read under PerParticle: the step opens its own GL_QUADS (FlatLook::TexturedSquares),
                     // so another primitive here changes nothing that is drawn.
                     .primitive = GL_QUADS,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
