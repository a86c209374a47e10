// particles01 and particles02, frame-exact through the recording layer.
#include "effects/ballistic/tumbling_fountain.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/programs.h"
#include "tests/recording/recording.h"
#include "tests/reference.h"

using recording::Call;
using recording::Calls;
using recording::callsNamed;
using recording::frameCalls;

namespace {

// The whole degree whose launch point a vertex is, or 0 if there is none.
int launchDegreeAt(const Call& vertex) { return vertex[2] == 0 ? reference::arcDegreeAt(vertex[0], vertex[1]) : 0; }

struct ProgramCase {
  const char* name;
  int (*programMain)(int, char**);
  int particleCount;
  std::size_t verticesPerParticle;
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

class TumblingFountain : public testing::TestWithParam<ProgramCase> {
 protected:
  // Particle i's position in frame k: the first vertex it emits.
  Call positionOf(int frame, int i) const {
    return callsNamed(frameCalls(frame), "glVertex3f").at(static_cast<std::size_t>(i) * GetParam().verticesPerParticle);
  }
  Call colorOf(int frame, int i) const {
    return callsNamed(frameCalls(frame), "glColor3f").at(static_cast<std::size_t>(i));
  }
};

INSTANTIATE_TEST_SUITE_P(Programs, TumblingFountain,
                         testing::Values(ProgramCase{"particles01", particles01Main, 1000, 1},
                                         ProgramCase{"particles02", particles02Main, 100, 4}),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

TEST_P(TumblingFountain, FillsThePoolWithFourDrawsPerParticleBeforeTheFirstFrame) {
  recording::runProgram(GetParam().programMain, {.frames = 0});
  // One draw for the launch degree and three for the colour, per particle, all in main.
  EXPECT_EQ(callsNamed(recording::startupCalls(), "rand").size(), 4u * GetParam().particleCount);
}

TEST_P(TumblingFountain, FirstFrameDrawsEveryParticleAtItsLaunchPointInLightYellow) {
  recording::runProgram(GetParam().programMain, {.frames = 1});
  const Calls frame = frameCalls(1);
  EXPECT_EQ(callsNamed(frame, "glRotated"),
            (std::vector<Call>{{"glRotated", {0.5, 0, 1, 0}}, {"glRotated", {1.6, 1, 0, 1}}}));
  EXPECT_EQ(callsNamed(frame, "glColor3f").size(), static_cast<std::size_t>(GetParam().particleCount));

  bool seen30 = false;
  for (int i = 0; i < GetParam().particleCount; ++i) {
    EXPECT_EQ(colorOf(1, i), (Call{"glColor3f", {1, 1, 0.5}})) << "particle " << i;
    const int degree = launchDegreeAt(positionOf(1, i));
    EXPECT_NE(degree, 0) << "particle " << i << " is not on the launch arc";
    seen30 = seen30 || degree == 30;
  }
  EXPECT_TRUE(seen30 || GetParam().particleCount < 1000);
}

TEST_P(TumblingFountain, EachParticleIsItsOwnPrimitive) {
  recording::runProgram(GetParam().programMain, {.frames = 1});
  const Calls frame = frameCalls(1);
  const std::vector<Call> begins = callsNamed(frame, "glBegin");
  ASSERT_EQ(begins.size(), static_cast<std::size_t>(GetParam().particleCount));
  EXPECT_EQ(callsNamed(frame, "glEnd").size(), begins.size());
  const double primitive = GetParam().verticesPerParticle == 1 ? GL_POINTS : GL_QUADS;
  for (const Call& begin : begins) {
    EXPECT_EQ(begin[0], primitive);
  }
}

// Only the floor ends a flight: a 30° launch is last drawn in its 83rd frame, a 59° one in its
// 97th, and the next frame draws the new launch on the arc at full brightness.
TEST(TumblingFountainRespawn, ThirtyDegreesAfter83FramesAndFiftyNineAfter97) {
  constexpr int kFrames = 100;
  recording::runProgram(particles01Main, {.frames = kFrames});

  std::vector<std::vector<Call>> vertices(kFrames + 1);
  std::vector<std::vector<Call>> colors(kFrames + 1);
  for (int frame = 1; frame <= kFrames; ++frame) {
    vertices[frame] = callsNamed(frameCalls(frame), "glVertex3f");
    colors[frame] = callsNamed(frameCalls(frame), "glColor3f");
  }

  int checked30 = 0;
  int checked59 = 0;
  for (int i = 0; i < 1000; ++i) {
    const int degree = launchDegreeAt(vertices[1][i]);
    int lastFrame = 0;
    for (int frame = 2; frame <= kFrames && lastFrame == 0; ++frame) {
      if (colors[frame][i][0] == 1.0) {  // full brightness again: a new flight
        lastFrame = frame - 1;
        EXPECT_NE(launchDegreeAt(vertices[frame][i]), 0);
        EXPECT_LT(vertices[frame - 1][i][1], -50.0);  // fell below the floor in its last frame
      }
    }
    if (degree == 30) {
      EXPECT_EQ(lastFrame, 83) << "particle " << i;
      EXPECT_NEAR(vertices[lastFrame][i][0], 71, 1);
      ++checked30;
    } else if (degree == 59) {
      EXPECT_EQ(lastFrame, 97) << "particle " << i;
      EXPECT_NEAR(vertices[lastFrame][i][0], 61, 1);
      ++checked59;
    }
  }
  EXPECT_GT(checked30, 0);
  EXPECT_GT(checked59, 0);
}

// Crafted records, stepped directly: the floor test is strict, and a spent particle is drawn.
using reference::FloorCase;

class TumblingFloor : public testing::TestWithParam<FloorCase> {};

TEST_P(TumblingFloor, StrictTestOnThisFramesHeight) {
  recording::reset();
  ballistic::Particle p = reference::restingAt(GetParam().launchY, -0.5f);
  ballistic::stepTumbling(p, ballistic::TumblingLook::Points);

  EXPECT_EQ(callsNamed(recording::allCalls(), "glColor3f"),
            (std::vector<Call>{{"glColor3f", {-0.5f, -0.5f, -0.25f}}}));  // still drawn, in black
  EXPECT_EQ(callsNamed(recording::allCalls(), "glVertex3f"),
            (std::vector<Call>{{"glVertex3f", {0, GetParam().launchY, 0}}}));
  if (GetParam().respawned) {
    EXPECT_EQ(p.brightness, 1.0f);
    EXPECT_EQ(p.flightTime, 0.0f);
    EXPECT_GT(p.launchY, 0.0f);
  } else {
    EXPECT_EQ(p.brightness, static_cast<float>(-0.5f - 0.05));
    EXPECT_EQ(p.flightTime, static_cast<float>(0.05));
    EXPECT_EQ(p.launchY, GetParam().launchY);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, TumblingFloor, testing::ValuesIn(reference::kFloorCases), reference::floorCaseName);

TEST(TumblingSquares, EachSquareBindsEntrySixAndCarriesItsTextureCoordinates) {
  recording::runProgram(particles02Main, {.frames = 2});
  const Calls frame = frameCalls(2);
  const std::vector<Call> colors = callsNamed(frame, "glColor3f");
  ASSERT_EQ(colors.size(), 100u);

  // After the frame's preamble, each particle is the same 12 calls.
  const std::size_t first = 7;  // clear, matrix mode, identity, translate, two rotations, colour material
  for (std::size_t i = 0; i < 100; ++i) {
    const Calls square = frame.subspan(first + 12 * i, 12);
    ASSERT_TRUE(square[0].is("glColor3f"));
    const float x = static_cast<float>(square[4][0]);
    const float y = static_cast<float>(square[4][1]);
    EXPECT_EQ(std::vector<Call>(square.begin() + 1, square.end()),
              (std::vector<Call>{{"glBindTexture", {GL_TEXTURE_2D, 0}},
                                 {"glBegin", {GL_QUADS}},
                                 {"glTexCoord2f", {0, 0}},
                                 {"glVertex3f", {x, y, 0}},
                                 {"glTexCoord2f", {1, 0}},
                                 {"glVertex3f", {x + 1.0f, y, 0}},
                                 {"glTexCoord2f", {1, 1}},
                                 {"glVertex3f", {x + 1.0f, y + 1.0f, 0}},
                                 {"glTexCoord2f", {0, 1}},
                                 {"glVertex3f", {x, y + 1.0f, 0}},
                                 {"glEnd", {}}}));
  }
}

TEST(TumblingSquares, RespawnsOnlyBetweenSquares) {
  recording::runProgram(particles02Main, {.frames = 120});
  int draws = 0;
  for (int frame = 1; frame <= 120; ++frame) {
    bool insidePrimitive = false;
    for (const Call& call : frameCalls(frame)) {
      if (call.is("glBegin")) {
        insidePrimitive = true;
      } else if (call.is("glEnd")) {
        insidePrimitive = false;
      } else if (call.is("rand")) {
        EXPECT_FALSE(insidePrimitive) << "a spawn drew inside glBegin/glEnd in frame " << frame;
        ++draws;
      }
    }
  }
  EXPECT_GT(draws, 0);  // 120 frames are enough for every first flight to end
}

}  // namespace
