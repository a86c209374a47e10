// particles02: a tumbling fountain of 100 textured squares.
// Unit squares with texture coordinates leave the 30°-59° arc, fall and fade as they tumble.
#include "effects/ballistic/tumbling_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 100;             // records in the pool
ballistic::Particle particles[kParticleCount];  // the pool, recycled in place

void spawnParticle(int i) { ballistic::spawnParticle(particles[i], ballistic::kTumblingLaunchSpeed); }
void stepParticle(ballistic::Particle& p) { ballistic::stepTumbling(p, ballistic::TumblingLook::TexturedSquares); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::A,
                     .projection = kP45,
                     .rotation = SceneRotation::SpinAndTilt,
                     .batching = Batching::PerParticle,
                     // Not read under PerParticle: the step opens its own GL_QUADS (TumblingLook::TexturedSquares),
                     // so another primitive here changes nothing that is drawn.
                     .primitive = GL_QUADS,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
