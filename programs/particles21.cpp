// particles21: 100 squares in a jet turning about the view axis.
// Additive squares grow with age as they fade, while the whole jet spins about the viewing axis.
#include "effects/quad-jet/quad_jet.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 100;           // records in the pool
quadJet::Particle particles[kParticleCount];  // the pool, recycled in place
constexpr quadJet::Jet kJet{
    .launchPoint = quadJet::LaunchPoint::Arc,
    .halfSize = quadJet::HalfSize::AgeOverBrightnessFloored,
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
