// particles18: 100 bars from the origin to each particle.
// A jet of additive quads, each reaching back to where the jet starts, spreading out as they fade.
#include "effects/quad-jet/quad_jet.h"
#include "frame/frame.h"

namespace {

constexpr int kParticleCount = 100;           // records in the pool
quadJet::Particle particles[kParticleCount];  // the pool, recycled in place
constexpr quadJet::Jet kJet{
    .launchPoint = quadJet::LaunchPoint::Origin,
    .halfSize = quadJet::HalfSize::ColourOverBrightness,
    .corners = quadJet::Corners::BarFromOrigin,
    .decay = quadJet::Decay::ByHeight,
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
