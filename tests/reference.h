// What the frame-exact tests expect, worked out here from the programs' rules and apart from
// the effect code: launch angles and launch values, and the colour of the clock.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "effects/ballistic/ballistic.h"
#include "tests/recording/recording.h"

namespace reference {

// v rounded to a float through memory, so that no compiler keeps it wider.
inline float toFloat(double v) {
  volatile float rounded = static_cast<float>(v);
  return rounded;
}

// The fountains' launch angle for whole degree d: d / 180 * pi in double, pi being the
// single-precision value, the angle kept as a float.
inline double arcAngle(int degrees) { return toFloat(degrees / 180.0 * 3.1415927410125732); }

// The jets' launch angle for drawn number d: d / 565.4866943359375, kept as a float.
inline double shallowAngle(int drawn) { return toFloat(drawn / double{565.4866943359375f}); }

// The launch values of an angle, as floats: the point on the unit circle and the velocity.
struct Launch {
  float x;
  float y;
  float velocityX;
  float velocityY;
};
inline Launch launchAt(double angle, double speed) {
  return {toFloat(std::cos(angle)), toFloat(std::sin(angle)), toFloat(std::cos(angle) * speed),
          toFloat(std::sin(angle) * speed)};
}

// The whole degree from 30 to 59 whose launch point on the arc is (x, y), or 0 if there is none.
inline int arcDegreeAt(double x, double y) {
  for (int d = 30; d <= 59; ++d) {
    const Launch launch = launchAt(arcAngle(d), 1.0);
    if (x == launch.x && y == launch.y) {
      return d;
    }
  }
  return 0;
}

// glColor3f of a launch at colorClock c: cos(c / 20), sin(c / 25), 1 - float(cos(c / 17)) * 0.5.
inline recording::Call clockColor(float c) {
  const double blueCosine = toFloat(std::cos(c / double{17.0f}));
  return {"glColor3f",
          {toFloat(std::cos(c / double{20.0f})), toFloat(std::sin(c / double{25.0f})),
           toFloat(1 - blueCosine * double{0.5f})}};
}

// The floor of the ballistic fountains is y = -50 and its test is strict: a record at rest at
// these heights, stepped once, is relaunched or not.
struct FloorCase {
  const char* name;
  float launchY;
  bool respawned;
  friend void PrintTo(const FloorCase& c, std::ostream* out) { *out << c.name; }
};
inline const FloorCase kFloorCases[] = {
    {"ExactlyMinus50", -50.0f, false},
    {"JustBelowMinus50", std::nextafter(-50.0f, -std::numeric_limits<float>::infinity()), true},
    {"JustAboveMinus50", std::nextafter(-50.0f, 0.0f), false},
};
inline std::string floorCaseName(const testing::TestParamInfo<FloorCase>& info) { return info.param.name; }

// A ballistic record at rest at height y (no velocity, flight time 0) with the given brightness.
inline ballistic::Particle restingAt(float y, float brightness) {
  return {.launchX = 0,
          .launchY = y,
          .velocityX = 0,
          .velocityY = 0,
          .red = 0,
          .green = 0,
          .blue = 0,
          .brightness = brightness,
          .flightTime = 0};
}

}  // namespace reference
