// The random draws of the spawn rules: launch angles from one draw of a whole number from 30 to
// 59, turned into radians and kept as a float, and colour components in steps of 0.01.
#pragma once

namespace common {

// 30° to 59°: d / 180 * pi, divided first and then multiplied in double precision, with pi
// the single-precision value 3.1415927410125732.
float drawArcAngle();

// About 3° to 6°: d / 565.4866943359375, the divisor being 180 * pi rounded to float. The jets
// divide by it rather than multiply by pi / 180, so their angles are shallow.
float drawShallowAngle();

// A colour component from 0.00 to 0.99 in steps of 0.01: randomBelow(100) / 100.
float drawColorComponent();

}  // namespace common
