// The cone fountain's launch; its step is inline in the header, compiled into each of the four
// cone programs with the Variant it passes.
#include "effects/cone/cone_fountain.h"

#include "effects/common/clock_color.h"

namespace cone {
namespace {

constexpr double kLaunchSpeed = 10.0;       // units per unit of flight time (random colours)
constexpr float kClockLaunchSpeed = 10.0f;  // the same speed as the clock-coloured launch holds it

}  // namespace

void spawnParticle(Particle& p, SpawnColor color) {
  switch (color) {
    case SpawnColor::Random:
      ballistic::spawnParticle(p, kLaunchSpeed);
      break;
    case SpawnColor::FromClock: {
      ballistic::launchFromArc(p, double{kClockLaunchSpeed});
      const common::Color c = common::colorFromClock();
      p.red = c.red;
      p.green = c.green;
      p.blue = c.blue;
      break;
    }
  }
  p.brightness = 1.0f;
  p.flightTime = 0.0f;
}

}  // namespace cone
