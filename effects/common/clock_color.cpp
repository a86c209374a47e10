// The colour cycle read by the clock-coloured spawn rules.
#include "effects/common/clock_color.h"

#include <cmath>

#include "frame/frame.h"

namespace common {
namespace {

constexpr float kRedPeriod = 20.0f;    // units of c per radian of the red cosine
constexpr float kGreenPeriod = 25.0f;  // the same for the green sine
constexpr float kBluePeriod = 17.0f;   // the same for the blue cosine
constexpr float kBlueSwing = 0.5f;     // amplitude of the blue term around 1

}  // namespace

Color colorCycle(double c) {
  const float blueCosine = static_cast<float>(std::cos(c / kBluePeriod));
  return {.red = static_cast<float>(std::cos(c / kRedPeriod)),
          .green = static_cast<float>(std::sin(c / kGreenPeriod)),
          .blue = static_cast<float>(1 - blueCosine * double{kBlueSwing})};
}

Color colorFromClock() { return colorCycle(colorClock); }

}  // namespace common
