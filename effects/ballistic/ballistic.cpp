// The launch shared by the ballistic fountains.
#include "effects/ballistic/ballistic.h"

#include <cmath>

#include "effects/common/random_draws.h"

namespace ballistic {

void launchFromArc(Particle& p, double launchSpeed) {
  const float launchAngle = common::drawArcAngle();
  const double cosine = std::cos(double{launchAngle});
  const double sine = std::sin(double{launchAngle});

  p.launchX = static_cast<float>(cosine);
  p.launchY = static_cast<float>(sine);
  p.velocityX = static_cast<float>(cosine * launchSpeed);
  p.velocityY = static_cast<float>(sine * launchSpeed);
}

void spawnParticle(Particle& p, double launchSpeed) {
  launchFromArc(p, launchSpeed);
  p.red = common::drawColorComponent();  // drawn in this order: red, green, blue
  p.green = common::drawColorComponent();
  p.blue = common::drawColorComponent();
  p.brightness = 1.0f;
  p.flightTime = 0.0f;
}

}  // namespace ballistic
