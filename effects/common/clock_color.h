// The colour cycle: cosine red, sine green and a blue swinging about 1, read from colorClock by
// every effect that relaunches in the colour of the moment (and from the brightness by one).
#pragma once

namespace common {

struct Color {
  float red;
  float green;
  float blue;
};

// cos(c / 20), sin(c / 25), 1 - cos(c / 17) * 0.5, in double precision, with the blue term's
// cosine rounded to float before it is multiplied: red and green swing over -1 to 1, blue over
// 0.5 to 1.5.
Color colorCycle(double c);

// The colour cycle at the current colorClock.
Color colorFromClock();

}  // namespace common
