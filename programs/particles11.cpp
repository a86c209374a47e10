// particles11: cone points in the colour of their launch, dimming with age, in a wider view.
// As particles10, with the colour scaled by the brightness and a 90° field of view.
#include "effects/cone/cone_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 1000;       // records in the pool
cone::Particle particles[kParticleCount];  // the pool, recycled in place

constexpr cone::Variant kCone{
    .spawnColor = cone::SpawnColor::FromClock,
    .drawColor = cone::DrawColor::OwnTimesBrightness,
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
                     .projection = kP90,
                     .rotation = SceneRotation::SpinAndTilt,
                     .batching = Batching::PerFrame,
                     .primitive = GL_POINTS,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .pool = describePool(particles),
                 });
}
