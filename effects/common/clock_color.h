// The colour cycle: cosine red, sine green and a blue swinging about 1, read from colorClock by
// every effect that relaunches in the colour of the moment (and from the brightness by one).
#pragma once

#include <cmath>

#include "frame/frame.h"

namespace common {

struct Color {
  float red;
  float green;
  float blue;
};

constexpr float kRedPeriod = 20.0f;    // units of c per radian of the red cosine
constexpr float kGreenPeriod = 25.0f;  // the same for the green sine
constexpr float kBluePeriod = 17.0f;   // the same for the blue cosine
constexpr float kBlueSwing = 0.5f;     // amplitude of the blue term around 1

// cos(c / 20), sin(c / 25), 1 - cos(c / 17) * 0.5, in double precision, with the blue term's
// cosine rounded to float before it is multiplied: red and green swing over -1 to 1, blue over
// 0.5 to 1.5.
inline Color colorCycle(double c) {
  const float blueCosine = static_cast<float>(std::cos(c / kBluePeriod));
  return {.red = static_cast<float>(std::cos(c / kRedPeriod)),
          .green = static_cast<float>(std::sin(c / kGreenPeriod)),
          .blue = static_cast<float>(1 - blueCosine * double{kBlueSwing})};
}

// The colour cycle at the current colorClock.
inline Color colorFromClock() { return colorCycle(colorClock); }

}  // namespace common
