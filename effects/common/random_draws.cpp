// The launch angles of the fountains (30° to 59°) and of the jets (about 3° to 6°), and the
// random colour components.
#include "effects/common/random_draws.h"

#include "frame/frame.h"

namespace common {
namespace {

constexpr int kFirstDraw = 30;  // the drawn number runs from 30 ...
constexpr int kDraws = 30;      // ... to 59
// The fountains hold the half turn and pi as floats or as doubles: the same two numbers.
constexpr double kHalfTurnDeg = 180.0;                 // degrees in a half turn
constexpr double kPi = 3.1415927410125732;             // pi as a float, exactly
constexpr float kShallowDivisor = 565.4866943359375f;  // drawn number per radian of a jet's angle
constexpr int kColorSteps = 100;                       // a random colour component is one of 100 steps ...
constexpr double kColorDivisor = 100.0;                // ... of 0.01 (held as a float or a double: the same)

int drawNumber() { return kFirstDraw + randomBelow(kDraws); }

}  // namespace

float drawArcAngle() { return static_cast<float>(drawNumber() / kHalfTurnDeg * kPi); }

float drawShallowAngle() { return static_cast<float>(drawNumber() / double{kShallowDivisor}); }

float drawColorComponent() { return static_cast<float>(randomBelow(kColorSteps) / kColorDivisor); }

}  // namespace common
