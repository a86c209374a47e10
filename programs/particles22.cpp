// particles22: as particles21, faded squares keeping their size.
// Additive squares grow with age until they have faded to 0.1, then stay as they are, spinning.
#include "effects/quad-jet/quad_jet.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 100;           // records in the pool
quadJet::Particle particles[kParticleCount];  // the pool, recycled in place
constexpr quadJet::Jet kJet{
    .launchPoint = quadJet::LaunchPoint::Arc,
    .halfSize = quadJet::HalfSize::AgeOverBrightnessHeld,
    .corners = quadJet::Corners::TenthSquare,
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
                     .rotation = SceneRotation::ZSpin,
                     .batching = Batching::PerFrame,
                     .primitive = GL_QUADS,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walkPool<particles, stepParticle>,
                     .takeFrameTime = quadJet::takeFrameTime,
                     .pool = describePool(particles),
                 });
}
