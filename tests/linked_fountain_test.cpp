// particles05, particles06 and particles07, frame-exact through the recording layer: one
// primitive per frame joining the pool's vertices, three colour rules, the cos² fade, the floor.
#include "effects/ballistic/linked_fountain.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "frame/frame.h"
#include "tests/programs.h"
#include "tests/recording/recording.h"
#include "tests/reference.h"

using recording::Call;
using recording::Calls;
using recording::callsNamed;
using recording::frameCalls;

namespace {

constexpr int kParticles = 100;  // the pool of all three programs

// The launch of a whole degree d at the linked fountain's speed of 10.
using reference::Launch;
Launch launchOf(int degrees) { return reference::launchAt(reference::arcAngle(degrees), 10.0); }

// The whole degree whose launch point this vertex is, or 0 if there is none.
int launchDegreeAt(const Call& vertex) { return vertex[2] == 0 ? reference::arcDegreeAt(vertex[0], vertex[1]) : 0; }

// One particle's part of the frame's primitive: its colour, its vertex, and whether the four
// draws of a spawn followed it.
struct Link {
  Call color;
  Call vertex;
  bool respawned;
};

// Reads frame k, checking on the way that it is the frame's preamble, one glBegin(primitive),
// nothing but a colour and a vertex per particle (each followed by a spawn's draws or by
// nothing: a spawn makes no GL call), one glEnd and the frame-end work.
std::vector<Link> linksOf(int frame, GLenum primitive) {
  const Calls calls = frameCalls(frame);
  const std::vector<Call> preamble{{"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}},
                                   {"glMatrixMode", {GL_MODELVIEW}},
                                   {"glLoadIdentity", {}},
                                   {"glTranslated", {0, 0, -50}},
                                   {"glColorMaterial", {GL_FRONT_AND_BACK, GL_SPECULAR}},
                                   {"glBegin", {static_cast<double>(primitive)}}};
  std::vector<Link> links;
  if (calls.size() < preamble.size() ||
      std::vector<Call>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(preamble.size())) != preamble) {
    ADD_FAILURE() << "frame " << frame << " does not open with the unrotated preamble and glBegin";
    return links;
  }
  std::size_t i = preamble.size();
  while (i + 1 < calls.size() && calls[i].is("glColor3f") && calls[i + 1].is("glVertex3f")) {
    Link link{calls[i], calls[i + 1], false};
    i += 2;
    int draws = 0;
    for (; i < calls.size() && calls[i].is("rand"); ++i) {
      ++draws;
    }
    EXPECT_TRUE(draws == 0 || draws == 4) << "frame " << frame << ": " << draws << " draws after a vertex";
    link.respawned = draws > 0;
    links.push_back(link);
  }
  EXPECT_EQ(std::vector<Call>(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end()),
            (std::vector<Call>{{"glEnd", {}}, {"glutSwapBuffers", {}}, {"glutPostRedisplay", {}}}))
      << "frame " << frame << " after particle " << links.size();
  return links;
}

using Color = std::array<float, 3>;
Color colorOf(const Link& link) {
  return {static_cast<float>(link.color[0]), static_cast<float>(link.color[1]), static_cast<float>(link.color[2])};
}

// The launch degrees the pool's spawns draw in index order, replayed from rand's start (this
// resets the log).
std::vector<int> spawnDegrees() {
  recording::reset();
  std::vector<int> degrees;
  for (int i = 0; i < kParticles; ++i) {
    degrees.push_back(30 + randomBelow(30));
    for (int component = 0; component < 3; ++component) {
      randomBelow(100);
    }
  }
  return degrees;
}

// ---------------------------------------------------------------------------------------------
// What the three programs have in common, and their colour rules early in the flight

struct ProgramCase {
  const char* name;
  int (*programMain)(int, char**);
  GLenum primitive;
  Color (*rule)(const Launch& launch, float b, float t);  // the colour at brightness b, flight time t
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

class LinkedFountain : public testing::TestWithParam<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(
    Programs, LinkedFountain,
    testing::Values(ProgramCase{"particles05", particles05Main, GL_LINES,
                                [](const Launch&, float b, float) {
                                  return Color{static_cast<float>(b / 2.0), static_cast<float>(b / 3.0), b};
                                }},
                    // Pink: each cosine and sine rounded to float before it is used.
                    ProgramCase{"particles06", particles06Main, GL_TRIANGLES,
                                [](const Launch&, float b, float) {
                                  const float blueCosine = static_cast<float>(std::cos(b / 17.0));
                                  return Color{static_cast<float>(std::cos(b / 20.0)),
                                               static_cast<float>(std::sin(b / 25.0)),
                                               static_cast<float>(1 - 0.5 * blueCosine)};
                                }},
                    // From the launch values; blue starts above 1 and is passed unclamped.
                    ProgramCase{"particles07", particles07Main, GL_TRIANGLES,
                                [](const Launch& launch, float b, float t) {
                                  return Color{static_cast<float>(b / double{launch.velocityX}),
                                               static_cast<float>(b / double{launch.velocityY} * t),
                                               static_cast<float>(b / double{launch.x})};
                                }}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

TEST_P(LinkedFountain, EachFrameIsOnePrimitiveOfOneVertexPerParticle) {
  recording::runProgram(GetParam().programMain, {.frames = 3});
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_EQ(linksOf(frame, GetParam().primitive).size(), static_cast<std::size_t>(kParticles)) << "frame " << frame;
  }
}

// Vertex i is particle i's, in pool order: in the first frame it lies at the launch point of
// the i-th spawn, coloured by the rule at full brightness; in the second the rule sees the
// brightness after one fade of 0.05 cos²(0) and the flight time 0.05.
TEST_P(LinkedFountain, FirstTwoFramesDrawEachParticleFromItsOwnLaunchInItsRulesColour) {
  recording::runProgram(GetParam().programMain, {.frames = 2});
  const std::vector<Link> first = linksOf(1, GetParam().primitive);
  const std::vector<Link> second = linksOf(2, GetParam().primitive);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kParticles));
  ASSERT_EQ(second.size(), static_cast<std::size_t>(kParticles));

  const std::vector<int> degrees = spawnDegrees();
  const float secondBrightness = static_cast<float>(1.0f - 0.05);
  const float secondFlightTime = static_cast<float>(0.05);
  for (int i = 0; i < kParticles; ++i) {
    const Launch launch = launchOf(degrees[i]);
    // Compared as floats rather than as a Call built from the widened launch values: GCC 12 at
    // -O2 has been seen to drop the float rounding of such a widening after vectorising it.
    EXPECT_EQ(static_cast<float>(first[i].vertex[0]), launch.x) << "particle " << i;
    EXPECT_EQ(static_cast<float>(first[i].vertex[1]), launch.y) << "particle " << i;
    EXPECT_EQ(first[i].vertex[2], 0.0) << "particle " << i;
    EXPECT_EQ(colorOf(first[i]), GetParam().rule(launch, 1.0f, 0.0f)) << "particle " << i;
    EXPECT_EQ(colorOf(second[i]), GetParam().rule(launch, secondBrightness, secondFlightTime)) << "particle " << i;
  }
}

// ---------------------------------------------------------------------------------------------
// The colour rules later in the flight

// Every particle of the first generation, frames 1 to `frames` (all of them before any respawn).
std::vector<std::vector<Color>> firstGenerationColors(int (*programMain)(int, char**), GLenum primitive, int frames) {
  recording::runProgram(programMain, {.frames = frames});
  std::vector<std::vector<Color>> colors(kParticles, std::vector<Color>(frames + 1));
  for (int frame = 1; frame <= frames; ++frame) {
    const std::vector<Link> links = linksOf(frame, primitive);
    for (std::size_t i = 0; i < links.size() && i < kParticles; ++i) {
      colors[i][frame] = colorOf(links[i]);
    }
  }
  return colors;
}

// particles05 draws (b / 2, b / 3, b): its blue is the brightness itself.
TEST(LinkedFading, BrightnessFallsByCosSquaredOfTheFlightTimeAndTurnsNegativeInThe51stFrame) {
  constexpr int kFrames = 60;
  const auto colors = firstGenerationColors(particles05Main, GL_LINES, kFrames);
  for (int i = 0; i < kParticles; ++i) {
    for (int frame = 1; frame <= kFrames; ++frame) {
      const Color c = colors[i][frame];
      ASSERT_EQ(c[0], static_cast<float>(c[2] / 2.0)) << "particle " << i << ", frame " << frame;
      ASSERT_EQ(c[1], static_cast<float>(c[2] / 3.0)) << "particle " << i << ", frame " << frame;
      if (frame < kFrames) {
        const double flightTime = 0.05 * (frame - 1);
        EXPECT_NEAR(c[2] - colors[i][frame + 1][2], 0.05 * std::pow(std::cos(flightTime), 2.0), 1e-6)
            << "particle " << i << ", frame " << frame;
      }
    }
    // Whatever the launch angle: still lit in the 50th frame, spent from the 51st.
    EXPECT_GT(colors[i][50][2], 0.0f) << "particle " << i;
    EXPECT_LT(colors[i][51][2], 0.0f) << "particle " << i;
  }
}

TEST(LinkedPink, StaysPinkForTheWholeFlightWithGreenTurningNegativeInThe51stFrame) {
  constexpr int kFrames = 200;  // the shortest flight ends in its 202nd frame
  const auto colors = firstGenerationColors(particles06Main, GL_TRIANGLES, kFrames);
  for (int i = 0; i < kParticles; ++i) {
    for (int frame = 1; frame <= kFrames; ++frame) {
      const Color c = colors[i][frame];
      EXPECT_GT(c[0], 0.96f) << "particle " << i << ", frame " << frame;
      EXPECT_LE(c[1], 0.04f) << "particle " << i << ", frame " << frame;
      EXPECT_GE(c[2], 0.5f) << "particle " << i << ", frame " << frame;
      EXPECT_LT(c[2], 0.53f) << "particle " << i << ", frame " << frame;
    }
    EXPECT_GT(colors[i][50][1], 0.0f) << "particle " << i;
    EXPECT_LT(colors[i][51][1], 0.0f) << "particle " << i;
  }
}

TEST(LinkedFromLaunch, GreenGrowsFromZeroWithTheFlightAndAllTurnNegativeInThe51stFrame) {
  constexpr int kFrames = 60;
  const auto colors = firstGenerationColors(particles07Main, GL_TRIANGLES, kFrames);
  for (int i = 0; i < kParticles; ++i) {
    EXPECT_GT(colors[i][1][2], 1.0f) << "particle " << i;  // passed as it is; GL clamps it
    EXPECT_EQ(colors[i][1][1], 0.0f) << "particle " << i;
    EXPECT_GT(colors[i][2][1], 0.0f) << "particle " << i;
    EXPECT_GT(colors[i][10][1], colors[i][2][1]) << "particle " << i;
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_GT(colors[i][50][channel], 0.0f) << "particle " << i << ", channel " << channel;
      EXPECT_LT(colors[i][51][channel], 0.0f) << "particle " << i << ", channel " << channel;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The end of a flight

// Every flight of particles05 over 520 frames (two to three per particle), read from the
// recorded vertices and the spawn draws inside the primitive: a 30° launch is respawned in its
// 202nd frame and a 59° one in its 254th, exactly when its vertex lay below the floor, and the
// next frame draws the new launch at its launch point at full brightness.
TEST(LinkedRespawn, ThirtyDegreesInThe202ndFrameAndFiftyNineInThe254th) {
  constexpr int kFrames = 520;
  recording::runProgram(particles05Main, {.frames = kFrames});
  std::vector<std::vector<Link>> links(kFrames + 1);
  for (int frame = 1; frame <= kFrames; ++frame) {
    links[frame] = linksOf(frame, GL_LINES);
    ASSERT_EQ(links[frame].size(), static_cast<std::size_t>(kParticles)) << "frame " << frame;
  }

  int flights30 = 0;
  int flights59 = 0;
  for (int i = 0; i < kParticles; ++i) {
    int start = 1;
    int degrees = launchDegreeAt(links[1][i].vertex);
    for (int frame = 1; frame <= kFrames; ++frame) {
      const Link& link = links[frame][i];
      EXPECT_EQ(link.respawned, link.vertex[1] < -50.0) << "particle " << i << ", frame " << frame;
      if (!link.respawned || frame == kFrames) {
        continue;
      }
      const int length = frame - start + 1;
      if (degrees == 30) {
        EXPECT_EQ(length, 202) << "particle " << i << " from frame " << start;
        EXPECT_NEAR(link.vertex[0], 189, 1);
        ++flights30;
      } else if (degrees == 59) {
        EXPECT_EQ(length, 254) << "particle " << i << " from frame " << start;
        EXPECT_NEAR(link.vertex[0], 226, 1);
        ++flights59;
      }
      const Link& next = links[frame + 1][i];
      start = frame + 1;
      degrees = launchDegreeAt(next.vertex);
      EXPECT_NE(degrees, 0) << "particle " << i << " is not relaunched from the arc in frame " << start;
      EXPECT_EQ(colorOf(next), (Color{0.5f, static_cast<float>(1 / 3.0), 1.0f}));
    }
  }
  EXPECT_GT(flights30, 0);
  EXPECT_GT(flights59, 0);
}

// Crafted records, stepped directly: the floor test is strict and uses this frame's height,
// and a spent particle is still drawn.
using reference::FloorCase;

class LinkedFloor : public testing::TestWithParam<FloorCase> {};

TEST_P(LinkedFloor, StrictTestOnThisFramesHeight) {
  recording::reset();
  ballistic::Particle p = reference::restingAt(GetParam().launchY, -0.5f);
  ballistic::stepLinked(p, ballistic::LinkedColor::Fading);

  ASSERT_GE(recording::allCalls().size(), 2u);
  const std::vector<Call> drawn{recording::allCalls().begin(), recording::allCalls().begin() + 2};
  EXPECT_EQ(drawn, (std::vector<Call>{{"glColor3f", {-0.25f, static_cast<float>(-0.5 / 3), -0.5f}},
                                      {"glVertex3f", {0, GetParam().launchY, 0}}}));
  EXPECT_EQ(callsNamed(recording::allCalls(), "rand").size(), GetParam().respawned ? 4u : 0u);
  EXPECT_EQ(recording::allCalls().size(), GetParam().respawned ? 6u : 2u);  // a spawn makes no GL call
  if (GetParam().respawned) {
    EXPECT_EQ(p.brightness, 1.0f);
    EXPECT_EQ(p.flightTime, 0.0f);
    const int degrees = launchDegreeAt(Call{"glVertex3f", {p.launchX, p.launchY, 0}});
    ASSERT_NE(degrees, 0);
    EXPECT_EQ(p.velocityX, launchOf(degrees).velocityX);  // relaunched at this fountain's speed
    EXPECT_EQ(p.velocityY, launchOf(degrees).velocityY);
  } else {
    EXPECT_EQ(p.brightness, static_cast<float>(-0.5f - 0.05));  // cos²(0) = 1
    EXPECT_EQ(p.flightTime, static_cast<float>(0.05));
    EXPECT_EQ(p.launchY, GetParam().launchY);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, LinkedFloor, testing::ValuesIn(reference::kFloorCases), reference::floorCaseName);

}  // namespace
