// particles20: 20 squares growing with age.
// Additive squares leave the unit circle at 3°-6°, their size the age over the brightness.
#include "effects/quad-jet/quad_jet.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 20;            // records in the pool
quadJet::Particle particles[kParticleCount];  // the pool, recycled in place
constexpr quadJet::Jet kJet{
    .launchPoint = quadJet::LaunchPoint::Arc,
    .halfSize = quadJet::HalfSize::AgeOverBrightness,
    .corners = quadJet::Corners::Square,
    .decay = quadJet::Decay::ByAge,
};

void spawnParticle(int i) { quadJet::spawnParticle(particles[i], kJet); }
void stepParticle(quadJet::Particle& p) { quadJet::stepParticle(p, kJet); }

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::C,
                     .projection = kP45,
                     .rotation = SceneRotation::None,
                     .batching = Batching::PerFrame,
                     .primitive = GL_QUADS,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .takeFrameTime = quadJet::takeFrameTime,
                     .pool = describePool(particles),
                 });
}
