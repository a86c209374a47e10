// The colour that cycles with colorClock, shared by every effect that relaunches in the
// colour of the moment: red and green swing over -1 to 1, blue over 0.5 to 1.5.
#pragma once

namespace common {

struct Color {
  float red;
  float green;
  float blue;
};

// cos(c / 20), sin(c / 25), 1 - cos(c / 17) * 0.5 for the current colorClock c, in double
// precision, with the blue term's cosine rounded to float before it is multiplied.
Color colorFromClock();

}  // namespace common
