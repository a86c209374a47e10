// particles08: 1000 points on a tumbling cone fountain.
// Orange points fall from the 30°-59° arc, lifted onto a cone by their distance from its axis.
#include "effects/cone/cone_fountain.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 1000;       // records in the pool
cone::Particle particles[kParticleCount];  // the pool, recycled in place

constexpr cone::Variant kCone{
    .spawnColor = cone::SpawnColor::Random,
    .drawColor = cone::DrawColor::Brightness,
    .lift = cone::Lift::Distance,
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
