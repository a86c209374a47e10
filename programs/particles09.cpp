// particles09: the cone fountain with a flatter cone for every particle.
// Each point's lift is divided by its own vertical launch speed.
#include "effects/cone/cone_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 1000;       // records in the pool
cone::Particle particles[kParticleCount];  // the pool, recycled in place

constexpr cone::Variant kCone{
    .spawnColor = cone::SpawnColor::Random,
    .drawColor = cone::DrawColor::Brightness,
    .lift = cone::Lift::DistanceOverVelocityY,
    .fadeFactor = cone::kSlowFade,
};

void spawnParticle(int i) { cone::spawnParticle(particles[i], kCone.spawnColor); }
void stepParticle(cone::Particle& p) { cone::stepCone(p, kCone); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::A,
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
