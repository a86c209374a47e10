// particles10: cone points in the colour of the moment they were launched, unblended.
// Every point keeps its colour for the 72 frames of its flight; the last one drawn on a pixel wins.
#include "effects/cone/cone_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 1000;       // records in the pool
cone::Particle particles[kParticleCount];  // the pool, recycled in place

constexpr cone::Variant kCone{
    .spawnColor = cone::SpawnColor::FromClock,
    .drawColor = cone::DrawColor::Own,
    .lift = cone::Lift::Distance,
    .fadeFactor = cone::kFastFade,
};

void spawnParticle(int i) { cone::spawnParticle(particles[i], kCone.spawnColor); }
void stepParticle(cone::Particle& p) { cone::stepCone(p, kCone); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::B,
                     .projection = kP45,
                     .rotation = SceneRotation::SpinAndTilt,
                     .batching = Batching::PerFrame,
                     .primitive = GL_POINTS,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
