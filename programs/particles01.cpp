// particles01: a tumbling fountain of 1000 points.
// Points leave the 30°-59° arc on parabolas and fade out, while the scene spins and tumbles.
#include "effects/ballistic/tumbling_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 1000;            // records in the pool
ballistic::Particle particles[kParticleCount];  // the pool, recycled in place

void spawnParticle(int i) { ballistic::spawnParticle(particles[i], ballistic::kTumblingLaunchSpeed); }
void stepParticle(ballistic::Particle& p) { ballistic::stepTumbling(p, ballistic::TumblingLook::Points); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::A,
                     .projection = kP45,
                     .rotation = SceneRotation::SpinAndTilt,
                     .batching = Batching::PerParticle,
                     // Not read under PerParticle: the step opens its own GL_POINTS (TumblingLook::Points),
                     // so another primitive here changes nothing that is drawn.
                     .primitive = GL_POINTS,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
