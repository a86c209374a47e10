// particles08 to particles11, frame-exact through the recording layer: start-up, colours,
// the cone lift, and how flights end (by the floor, by the fade, or by crafted records).
#include "effects/cone/cone_fountain.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "tests/programs.h"
#include "tests/recording/recording.h"
#include "tests/reference.h"

using recording::Call;
using recording::Calls;
using recording::callsNamed;
using recording::frameCalls;

namespace {

constexpr int kPool = 1000;  // records in every cone program's pool

using reference::clockColor;
using reference::toFloat;

// A launch from whole degree d, at the cone fountain's speed of 10.
reference::Launch launchOf(int degrees) { return reference::launchAt(reference::arcAngle(degrees), 10.0); }

// The whole degree whose launch point is the vertex's (x, y), or 0 if there is none.
int launchDegreeAt(const Call& vertex) { return reference::arcDegreeAt(vertex[0], vertex[1]); }

std::vector<Call> randDraws(int frame) { return callsNamed(frameCalls(frame), "rand"); }

// ---- What each program sets up ----------------------------------------------------------------

struct ProgramCase {
  const char* name;
  int (*programMain)(int, char**);
  bool blended;           // render state A (blending and alpha test on) or B (both off)
  double fieldOfViewDeg;  // projection
  double farPlane;
  int drawsPerSpawn;       // the launch degree, plus three colour draws where colours are random
  Call firstColor;         // every particle's colour in frame 1
  bool liftOverVelocityY;  // z divided by the vertical launch speed
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

class ConeProgram : public testing::TestWithParam<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(
    Programs, ConeProgram,
    testing::Values(ProgramCase{"particles08", particles08Main, true, 45, 100, 4, {"glColor3f", {1, 0.5, 0.25}}, false},
                    ProgramCase{"particles09", particles09Main, true, 45, 100, 4, {"glColor3f", {1, 0.5, 0.25}}, true},
                    ProgramCase{"particles10", particles10Main, false, 45, 100, 1, {"glColor3f", {1, 0, 0.5}}, false},
                    ProgramCase{"particles11", particles11Main, false, 90, 250, 1, {"glColor3f", {1, 0, 0.5}}, false}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

TEST_P(ConeProgram, RenderStateProjectionAndPool) {
  recording::runProgram(GetParam().programMain, {.frames = 2});
  const Calls startup = recording::startupCalls();

  // Both states set the functions; only A turns blending and the alpha test on, and B turns
  // them off for good: nothing enables them later, at start-up or in a frame.
  EXPECT_EQ(callsNamed(startup, "glBlendFunc"), (std::vector<Call>{{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}}}));
  EXPECT_EQ(callsNamed(startup, "glAlphaFunc"), (std::vector<Call>{{"glAlphaFunc", {GL_GREATER, 0.7f}}}));
  int blendEnabled = 0;
  int alphaTestEnabled = 0;
  for (const Call& call : callsNamed(recording::allCalls(), "glEnable")) {
    blendEnabled += call[0] == GL_BLEND;
    alphaTestEnabled += call[0] == GL_ALPHA_TEST;
  }
  int blendDisabled = 0;
  int alphaTestDisabled = 0;
  for (const Call& call : callsNamed(recording::allCalls(), "glDisable")) {
    blendDisabled += call[0] == GL_BLEND;
    alphaTestDisabled += call[0] == GL_ALPHA_TEST;
  }
  EXPECT_EQ(blendEnabled, GetParam().blended ? 1 : 0);
  EXPECT_EQ(alphaTestEnabled, GetParam().blended ? 1 : 0);
  EXPECT_EQ(blendDisabled, GetParam().blended ? 0 : 1);
  EXPECT_EQ(alphaTestDisabled, GetParam().blended ? 0 : 1);

  EXPECT_EQ(callsNamed(recording::allCalls(), "gluPerspective"),
            (std::vector<Call>{{"gluPerspective", {GetParam().fieldOfViewDeg, 1.0, 0.01, GetParam().farPlane}}}));
  EXPECT_EQ(callsNamed(startup, "rand").size(), static_cast<std::size_t>(GetParam().drawsPerSpawn * kPool));
}

TEST_P(ConeProgram, FirstFrameIsOnePrimitiveOfPointsAllInOneColour) {
  recording::runProgram(GetParam().programMain, {.frames = 1});
  const Calls frame = frameCalls(1);
  EXPECT_EQ(callsNamed(frame, "glBegin"), (std::vector<Call>{{"glBegin", {GL_POINTS}}}));
  EXPECT_EQ(callsNamed(frame, "glEnd").size(), 1u);
  const std::vector<Call> colors = callsNamed(frame, "glColor3f");
  ASSERT_EQ(colors.size(), static_cast<std::size_t>(kPool));
  for (int i = 0; i < kPool; ++i) {
    EXPECT_EQ(colors[i], GetParam().firstColor) << "particle " << i;
  }
}

// z is the distance from the z axis (over the vertical launch speed in particles09), taken
// from the very x and y drawn; the launch z is 1, or between 1 / 8.57 and 1 / 5.
TEST_P(ConeProgram, LiftsEveryPointOntoItsCone) {
  constexpr int kFrames = 30;
  recording::runProgram(GetParam().programMain, {.frames = kFrames});
  const std::vector<Call> launches = callsNamed(frameCalls(1), "glVertex3f");
  ASSERT_EQ(launches.size(), static_cast<std::size_t>(kPool));

  for (int i = 0; i < kPool; ++i) {
    const int degree = launchDegreeAt(launches[i]);
    ASSERT_NE(degree, 0) << "particle " << i << " is not on the launch arc";
    if (GetParam().liftOverVelocityY) {
      EXPECT_GT(launches[i][2], 1 / 8.58);    // 59°
      EXPECT_LT(launches[i][2], 0.2 + 1e-7);  // 30°: 1 over a speed of 5, to within rounding
    } else {
      EXPECT_NEAR(launches[i][2], 1.0, 1e-6);
    }
  }
  for (int frame = 1; frame <= kFrames; ++frame) {  // short of the first respawn
    const std::vector<Call> vertices = callsNamed(frameCalls(frame), "glVertex3f");
    for (int i = 0; i < kPool; ++i) {
      const double x = vertices[i][0];
      const double y = vertices[i][1];
      const double distance = std::sqrt(std::pow(x, 2.0) + std::pow(y, 2.0));
      const double lift =
          GetParam().liftOverVelocityY ? distance / launchOf(launchDegreeAt(launches[i])).velocityY : distance;
      ASSERT_EQ(vertices[i][2], toFloat(lift)) << "particle " << i << " in frame " << frame;
    }
  }
}

// ---- Flights ended by the floor (particles08, particles09) --------------------------------

struct FloorCase {
  const char* name;
  int (*programMain)(int, char**);
  friend void PrintTo(const FloorCase& c, std::ostream* out) { *out << c.name; }
};

class ConeFloor : public testing::TestWithParam<FloorCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, ConeFloor,
                         testing::Values(FloorCase{"particles08", particles08Main},
                                         FloorCase{"particles09", particles09Main}),
                         [](const testing::TestParamInfo<FloorCase>& info) { return info.param.name; });

// The fade never ends a flight here: a 30° launch falls below -50 in its 77th frame, a 59°
// one in its 86th, still brighter than 0.5; the next frame draws the new launch on the arc.
TEST_P(ConeFloor, ThirtyDegreesAfter77FramesAndFiftyNineAfter86) {
  constexpr int kFrames = 88;
  recording::runProgram(GetParam().programMain, {.frames = kFrames});
  std::vector<std::vector<Call>> vertices(kFrames + 1);
  std::vector<std::vector<Call>> colors(kFrames + 1);
  for (int frame = 1; frame <= kFrames; ++frame) {
    vertices[frame] = callsNamed(frameCalls(frame), "glVertex3f");
    colors[frame] = callsNamed(frameCalls(frame), "glColor3f");
  }

  int respawns = 0;
  for (int i = 0; i < kPool; ++i) {
    const int degree = launchDegreeAt(vertices[1][i]);
    int lastFrame = 0;
    for (int frame = 2; frame <= kFrames && lastFrame == 0; ++frame) {
      if (colors[frame][i][0] == 1.0) {  // full brightness again: a new flight
        lastFrame = frame - 1;
      }
    }
    ASSERT_NE(lastFrame, 0) << "particle " << i << " never relaunched";
    EXPECT_LT(vertices[lastFrame][i][1], -50.0) << "particle " << i;
    EXPECT_GE(vertices[lastFrame - 1][i][1], -50.0) << "particle " << i;
    EXPECT_GT(colors[lastFrame][i][0], 0.5) << "particle " << i;
    EXPECT_NE(launchDegreeAt(vertices[lastFrame + 1][i]), 0) << "particle " << i;
    if (degree == 30) {
      EXPECT_EQ(lastFrame, 77) << "particle " << i;
    } else if (degree == 59) {
      EXPECT_EQ(lastFrame, 86) << "particle " << i;
    } else {
      EXPECT_GE(lastFrame, 77) << "particle " << i;
      EXPECT_LE(lastFrame, 86) << "particle " << i;
    }
    ++respawns;
  }
  int draws = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    draws += static_cast<int>(randDraws(frame).size());
  }
  EXPECT_EQ(draws, 4 * respawns);  // one relaunch per particle, none on the way
}

// ---- Flights ended by the fade (particles10, particles11) --------------------------------

struct FadeCase {
  const char* name;
  int (*programMain)(int, char**);
  friend void PrintTo(const FadeCase& c, std::ostream* out) { *out << c.name; }
};

class ConeFade : public testing::TestWithParam<FadeCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, ConeFade,
                         testing::Values(FadeCase{"particles10", particles10Main},
                                         FadeCase{"particles11", particles11Main}),
                         [](const testing::TestParamInfo<FadeCase>& info) { return info.param.name; });

// Every particle is drawn in exactly 72 frames, whatever its angle: the whole pool relaunches
// in frames 72 and 144 and in no other, each wave in the one colour colorClock has then.
TEST_P(ConeFade, EveryParticleLivesExactly72FramesAndEachWaveSharesOneColour) {
  constexpr int kFrames = 145;
  recording::runProgram(GetParam().programMain, {.frames = kFrames});

  for (int frame = 1; frame <= kFrames; ++frame) {
    const bool wave = frame == 72 || frame == 144;
    ASSERT_EQ(randDraws(frame).size(), wave ? static_cast<std::size_t>(kPool) : 0u) << "frame " << frame;
  }
  for (int frame : {73, 145}) {
    // Spawned during frame k, when colorClock is 0.5 (k - 1).
    const Call expected = clockColor(0.5f * static_cast<float>(frame - 2));
    const std::vector<Call> colors = callsNamed(frameCalls(frame), "glColor3f");
    const std::vector<Call> vertices = callsNamed(frameCalls(frame), "glVertex3f");
    const std::vector<Call> before = callsNamed(frameCalls(frame - 1), "glVertex3f");
    for (int i = 0; i < kPool; ++i) {
      EXPECT_EQ(colors[i], expected) << "particle " << i << " in frame " << frame;
      EXPECT_NE(launchDegreeAt(vertices[i]), 0) << "particle " << i << " in frame " << frame;
      EXPECT_EQ(launchDegreeAt(before[i]), 0) << "particle " << i << " in frame " << frame - 1;
    }
  }
}

// ---- Crafted records, stepped directly: the end tests are strict and respawn once ----------

constexpr cone::Variant kOrangeCone{.spawnColor = cone::SpawnColor::Random,
                                    .drawColor = cone::DrawColor::Brightness,
                                    .lift = cone::Lift::Distance,
                                    .fadeFactor = cone::kSlowFade};

// At this flight time the slow fade 0.01 cos²(t) happens to be exactly a float (found by a
// search over the floats), so a brightness equal to it fades to exactly 0.
constexpr float kExactFadeTime = 0.0359579735f;
const double kExactFade = cone::kSlowFade * std::pow(std::cos(double{kExactFadeTime}), 2.0);
const float kExactFadeBrightness = toFloat(kExactFade);
const float kBelowFloor = std::nextafter(-50.0f, -std::numeric_limits<float>::infinity());

struct EndCase {
  const char* name;
  float launchY;  // this frame's height, since the record does not move
  float flightTime;
  float brightness;
  bool respawned;
  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class ConeEnd : public testing::TestWithParam<EndCase> {};

INSTANTIATE_TEST_SUITE_P(Records, ConeEnd,
                         testing::Values(EndCase{"FadesToExactlyZero", 0, kExactFadeTime, kExactFadeBrightness, false},
                                         EndCase{"FadesJustBelowZero", 0, kExactFadeTime,
                                                 std::nextafter(kExactFadeBrightness, 0.0f), true},
                                         EndCase{"ExactlyAtTheFloor", -50.0f, 0, 1, false},
                                         EndCase{"JustBelowTheFloor", kBelowFloor, 0, 1, true},
                                         EndCase{"BelowTheFloorAndFadedOut", kBelowFloor, 0, 0, true}),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST_P(ConeEnd, RespawnsOnceOnlyBelowZeroOrBelowTheFloor) {
  ASSERT_EQ(double{kExactFadeBrightness}, kExactFade) << "this C library's cos differs: search another flight time";

  recording::reset();
  cone::Particle p = reference::restingAt(GetParam().launchY, GetParam().brightness);
  p.flightTime = GetParam().flightTime;
  cone::stepCone(p, kOrangeCone);

  ASSERT_EQ(callsNamed(recording::allCalls(), "glVertex3f").size(), 1u);  // drawn first, either way
  if (GetParam().respawned) {
    EXPECT_EQ(callsNamed(recording::allCalls(), "rand").size(), 4u);  // one launch: degree and colour
    EXPECT_EQ(p.brightness, 1.0f);
    EXPECT_EQ(p.flightTime, 0.0f);
    EXPECT_GT(p.launchY, 0.0f);
  } else {
    EXPECT_TRUE(callsNamed(recording::allCalls(), "rand").empty());
    EXPECT_EQ(p.launchY, GetParam().launchY);
    EXPECT_EQ(p.flightTime, toFloat(GetParam().flightTime + 0.05));
    if (GetParam().flightTime == kExactFadeTime) {
      EXPECT_EQ(p.brightness, 0.0f);  // exactly 0 is not below 0
    }
  }
}

}  // namespace
