// The flight-time step, set once per frame from the frame clock.
#include "effects/common/flight_clock.h"

namespace common {
namespace {

constexpr float kMsPerFlightUnit = 920.0f;  // milliseconds of real time per unit of flight time

}  // namespace

float flightTimeStep = 0.0f;

void takeFrameTime(int deltaMs) { flightTimeStep = static_cast<float>(deltaMs / double{kMsPerFlightUnit}); }

}  // namespace common
