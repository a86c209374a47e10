// particles12 to particles14, frame-exact through the recording layer: start-up, the streaks
// of a frame, the launch velocity, the waves of particles12 and the decay by height.
#include "effects/streak/streak_fountain.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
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

using reference::clockColor;
using reference::toFloat;

// The whole degree whose launch point (cos a, sin a, cos a) the vertex is, or 0 if none.
int launchDegreeAt(const Call& vertex) {
  const int d = reference::arcDegreeAt(vertex[0], vertex[1]);
  return d != 0 && vertex[2] == vertex[0] ? d : 0;
}

Call tailOf(const Call& head) {
  const auto tail = [](double v) { return toFloat(v - v / 5.0); };
  return {"glVertex3f", {tail(head[0]), tail(head[1]), tail(head[2])}};
}

// Checks a whole frame's walk: one GL_LINES holding, per particle, a head colour and vertex
// followed by black and the tail at four fifths of the head; returns the heads.
std::vector<Call> streaksOf(int frame, int particleCount) {
  const Calls calls = frameCalls(frame);
  std::size_t begin = 0;
  while (begin < calls.size() && !calls[begin].is("glBegin")) {
    ++begin;
  }
  EXPECT_EQ(callsNamed(calls, "glBegin"), (std::vector<Call>{{"glBegin", {GL_LINES}}})) << "frame " << frame;
  std::vector<Call> heads;
  std::size_t at = begin + 1;
  for (int i = 0; i < particleCount; ++i) {
    while (at < calls.size() && calls[at].is("rand")) {  // a relaunch of the particle before
      ++at;
    }
    if (at + 4 > calls.size()) {
      ADD_FAILURE() << "frame " << frame << " ends before particle " << i;
      return heads;
    }
    const Calls streak = calls.subspan(at, 4);
    EXPECT_TRUE(streak[0].is("glColor3f") && streak[1].is("glVertex3f")) << "particle " << i;
    EXPECT_EQ(streak[2], (Call{"glColor3f", {0, 0, 0}})) << "particle " << i;
    EXPECT_EQ(streak[3], tailOf(streak[1])) << "particle " << i;
    heads.push_back(streak[1]);
    at += 4;
  }
  while (at < calls.size() && calls[at].is("rand")) {
    ++at;
  }
  EXPECT_TRUE(at < calls.size() && calls[at].is("glEnd")) << "frame " << frame << ": more than the pool drawn";
  return heads;
}

// ---- The three programs ---------------------------------------------------------------------

struct ProgramCase {
  const char* name;
  int (*programMain)(int, char**);
  int particleCount;
  bool tangentVelocityZ;  // velocityZ = 10 tan(a), else 10 cos(a)
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

class StreakProgram : public testing::TestWithParam<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, StreakProgram,
                         testing::Values(ProgramCase{"particles12", particles12Main, 1000, false},
                                         ProgramCase{"particles13", particles13Main, 1000, true},
                                         ProgramCase{"particles14", particles14Main, 10000, true}),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

// Render state B: the blend and alpha functions are set, but blending and the alpha test are
// switched off at start-up and nothing switches them on again.
TEST_P(StreakProgram, RenderStateBProjectionP90AndOneLaunchPerRecord) {
  recording::runProgram(GetParam().programMain, {.frames = 2});
  const Calls startup = recording::startupCalls();
  EXPECT_EQ(callsNamed(startup, "glBlendFunc"), (std::vector<Call>{{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}}}));
  EXPECT_EQ(callsNamed(startup, "glAlphaFunc"), (std::vector<Call>{{"glAlphaFunc", {GL_GREATER, 0.7f}}}));
  std::vector<double> disabled;
  for (const Call& call : callsNamed(startup, "glDisable")) {
    disabled.push_back(call[0]);
  }
  EXPECT_EQ(disabled, (std::vector<double>{GL_BLEND, GL_ALPHA_TEST}));
  for (const Call& call : callsNamed(recording::allCalls(), "glEnable")) {
    EXPECT_NE(call[0], GL_BLEND);
    EXPECT_NE(call[0], GL_ALPHA_TEST);
  }
  EXPECT_EQ(callsNamed(recording::allCalls(), "gluPerspective"),
            (std::vector<Call>{{"gluPerspective", {90, 1.0, 0.01, 250}}}));
  EXPECT_EQ(callsNamed(startup, "rand").size(), static_cast<std::size_t>(GetParam().particleCount));
}

// Frame 1 draws every record of the pool as a streak from four fifths of its launch point to
// the point, in (1, 0, 0.5); frame 2 shows the z launch speed of the program.
TEST_P(StreakProgram, EveryRecordIsAStreakAndZFollowsTheVelocityRule) {
  recording::runProgram(GetParam().programMain, {.frames = 2});
  const std::vector<Call> launches = streaksOf(1, GetParam().particleCount);
  const std::vector<Call> seconds = streaksOf(2, GetParam().particleCount);
  ASSERT_EQ(launches.size(), static_cast<std::size_t>(GetParam().particleCount));
  ASSERT_EQ(seconds.size(), launches.size());

  const std::vector<Call> colors = callsNamed(frameCalls(1), "glColor3f");
  const double t = 0.05f;  // the flight time in the second frame
  bool seen30 = false;
  bool seen59 = false;
  for (std::size_t i = 0; i < launches.size(); ++i) {
    EXPECT_EQ(colors[2 * i], (Call{"glColor3f", {1, 0, 0.5}})) << "particle " << i;
    const int degree = launchDegreeAt(launches[i]);
    ASSERT_NE(degree, 0) << "particle " << i << " is not on the launch arc";
    seen30 = seen30 || degree == 30;
    seen59 = seen59 || degree == 59;
    const double a = reference::arcAngle(degree);
    const double velocityZ = toFloat((GetParam().tangentVelocityZ ? std::tan(a) : std::cos(a)) * 10.0);
    const double z = toFloat(launches[i][2] + velocityZ * t + 1.0 * std::pow(t, 2.0));
    EXPECT_EQ(seconds[i][2], z) << "particle " << i << " launched at " << degree << "°";
  }
  EXPECT_TRUE(seen30 && seen59);
}

// particles12 fades by flight time alone: the whole pool is drawn in frames 1 to 50,
// relaunched at the end of frame 50 (not drawn again in it) and again at the end of frame 100.
TEST(StreakWaves, Particles12RelaunchesThePoolTogetherEvery50Frames) {
  constexpr int kFrames = 101;
  recording::runProgram(particles12Main, {.frames = kFrames});
  for (int frame = 1; frame <= kFrames; ++frame) {
    const bool wave = frame == 50 || frame == 100;
    ASSERT_EQ(callsNamed(frameCalls(frame), "rand").size(), wave ? 1000u : 0u) << "frame " << frame;
  }
  streaksOf(50, 1000);

  for (int frame : {51, 101}) {
    const Call expected = clockColor(0.5f * static_cast<float>(frame - 2));  // colorClock of frame - 1
    const std::vector<Call> heads = streaksOf(frame, 1000);
    const std::vector<Call> colors = callsNamed(frameCalls(frame), "glColor3f");
    ASSERT_EQ(heads.size(), 1000u);
    for (std::size_t i = 0; i < heads.size(); ++i) {
      EXPECT_NE(launchDegreeAt(heads[i]), 0) << "particle " << i << " in frame " << frame;
      EXPECT_EQ(colors[2 * i], expected) << "particle " << i << " in frame " << frame;
    }
  }
}

// ---- Crafted records of particles13 and particles14, stepped directly ----------------------

constexpr streak::FountainVariant kSpreadFountain{.velocityZ = streak::VelocityZ::Tangent,
                                                  .decay = streak::Decay::ByHeight};

streak::Particle restingAt(float height, float brightness) {
  return {.launchX = 2,
          .launchY = height,
          .launchZ = -3,
          .velocityX = 0,
          .velocityY = 0,
          .velocityZ = 0,
          .red = 0.8f,
          .green = -0.6f,
          .blue = 1.4f,
          .brightness = brightness,
          .flightTime = 0};
}

struct DecayCase {
  const char* name;
  float height;
  float brightness;
  float brightnessAfter;
  friend void PrintTo(const DecayCase& c, std::ostream* out) { *out << c.name; }
};

class StreakDecay : public testing::TestWithParam<DecayCase> {};

INSTANTIATE_TEST_SUITE_P(
    Heights, StreakDecay,
    testing::Values(DecayCase{"AtHeightZeroNothing", 0, 0.5f, 0.5f},
                    DecayCase{"AboveAThousandthOfTheHeight", 20, 0.5f, static_cast<float>(0.5f - 0.001 * 20)},
                    DecayCase{"BelowTheSameAsAbove", -20, 0.5f, static_cast<float>(0.5f - 0.001 * 20)},
                    DecayCase{"ExactlyZeroAtHeightZeroStaysZero", 0, 0, 0}),
    [](const testing::TestParamInfo<DecayCase>& info) { return info.param.name; });

TEST_P(StreakDecay, HeadInColourTimesBrightnessThenLosesAThousandthOfTheHeight) {
  recording::reset();
  streak::Particle p = restingAt(GetParam().height, GetParam().brightness);
  streak::stepFountain(p, kSpreadFountain);

  const double b = GetParam().brightness;
  const Call head{"glVertex3f", {2, GetParam().height, -3}};
  EXPECT_EQ(std::vector<Call>(recording::allCalls().begin(), recording::allCalls().end()),
            (std::vector<Call>{{"glColor3f", {toFloat(0.8f * b), toFloat(-0.6f * b), toFloat(1.4f * b)}},
                               head,
                               {"glColor3f", {0, 0, 0}},
                               tailOf(head)}));  // no relaunch: no draw
  EXPECT_EQ(p.brightness, GetParam().brightnessAfter);
  EXPECT_EQ(p.flightTime, toFloat(0.05));
}

// Exactly 0 is not below 0: the particle is kept and drawn once more with a black head; only
// then, falling from height 0, does it lose brightness and get relaunched.
TEST(StreakDecayEnd, ABrightnessOfExactlyZeroIsDrawnOnceMore) {
  recording::reset();
  streak::Particle p = restingAt(0, 0);
  streak::stepFountain(p, kSpreadFountain);
  EXPECT_TRUE(callsNamed(recording::allCalls(), "rand").empty());
  EXPECT_EQ(p.brightness, 0.0f);

  streak::stepFountain(p, kSpreadFountain);
  const std::vector<Call> colors = callsNamed(recording::allCalls(), "glColor3f");
  ASSERT_EQ(colors.size(), 4u);
  for (const Call& color : colors) {
    EXPECT_EQ(color, (Call{"glColor3f", {0, 0, 0}}));  // both heads black, like the tails
  }
  EXPECT_EQ(callsNamed(recording::allCalls(), "rand").size(), 1u);
  EXPECT_TRUE(recording::allCalls().back().is("rand"));  // relaunched after its second drawing
  EXPECT_EQ(p.brightness, 1.0f);
  EXPECT_EQ(p.flightTime, 0.0f);
}

}  // namespace
