// particles18 to particles22, frame-exact through the recording layer with a controlled clock,
// and the quad jets' half-size rules on crafted records (infinite sizes, the 0.1 threshold).
#include "effects/quad-jet/quad_jet.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "tests/programs.h"
#include "tests/recording/recording.h"
#include "tests/reference.h"

using recording::Call;
using recording::Calls;
using recording::callsNamed;
using recording::frameCalls;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

using reference::clockColor;

// The launch point on the arc for drawn integer d (30 to 59): about 3° to 6°.
struct Point {
  float x;
  float y;
};
Point arcPoint(int drawn) {
  const float angle = static_cast<float>(drawn / double{565.4866943359375f});
  return {static_cast<float>(std::cos(double{angle})), static_cast<float>(std::sin(double{angle}))};
}

using Quad = std::array<Call, 4>;

Call vertex(double x, double y) { return {"glVertex3f", {static_cast<float>(x), static_cast<float>(y), 0}}; }

// A square of half-size s centred on p, corners in drawing order.
Quad squareAround(Point p, double s) {
  return {vertex(p.x + s, p.y + s), vertex(p.x + s, p.y - s), vertex(p.x - s, p.y - s), vertex(p.x - s, p.y + s)};
}

// The drawn integer whose arc square of half-size s is `quad`, or 0.
int drawnForSquare(const Quad& quad, double s) {
  for (int d = 30; d <= 59; ++d) {
    if (squareAround(arcPoint(d), s) == quad) {
      return d;
    }
  }
  return 0;
}

// What a frame drew, particle by particle: one colour and four corners each.
struct Drawn {
  std::vector<Call> colours;
  std::vector<Quad> quads;
  std::set<int> respawned;  // particles after whose corners a spawn drew
};
Drawn drawnIn(int frame) {
  Drawn drawn;
  std::vector<Call> vertices;
  for (const Call& call : frameCalls(frame)) {
    if (call.is("glColor3f")) {
      drawn.colours.push_back(call);
    } else if (call.is("glVertex3f")) {
      vertices.push_back(call);
    } else if (call.is("rand")) {
      drawn.respawned.insert(static_cast<int>(drawn.colours.size()) - 1);
    }
  }
  for (std::size_t i = 0; i + 3 < vertices.size(); i += 4) {
    drawn.quads.push_back({vertices[i], vertices[i + 1], vertices[i + 2], vertices[i + 3]});
  }
  return drawn;
}

enum class FirstLook {
  OriginSquare,  // particles18: every quad the square from (-0.2, -0.2) to (0.2, 0.2)
  ArcSquare,     // particles19: a square of half-size 0.2 centred on the launch point
  ArcPoint,      // particles20-22: size 0 at the launch point
};

struct ProgramCase {
  const char* name;
  int (*programMain)(int, char**);
  int particleCount;
  bool spins;     // z-spin by spinAngle
  bool lockStep;  // the decay depends on the flight time alone
  bool bar;       // corners (x + s, y + s), (x + s, -s), (-s, -s), (-s, y + s)
  FirstLook firstLook;
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

// The particle's position, from its corners: a square's centre, or a bar's far corner less s.
Point centreOf(const Quad& q, bool bar) {
  if (bar) {
    return {static_cast<float>(q[0][0] + q[2][0]), static_cast<float>(q[0][1] + q[2][1])};
  }
  return {static_cast<float>((q[0][0] + q[2][0]) / 2), static_cast<float>((q[0][1] + q[2][1]) / 2)};
}

class QuadJet : public testing::TestWithParam<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(
    Programs, QuadJet,
    testing::Values(ProgramCase{"particles18", particles18Main, 100, false, false, true, FirstLook::OriginSquare},
                    ProgramCase{"particles19", particles19Main, 100, false, true, false, FirstLook::ArcSquare},
                    ProgramCase{"particles20", particles20Main, 20, false, true, false, FirstLook::ArcPoint},
                    ProgramCase{"particles21", particles21Main, 100, true, true, false, FirstLook::ArcPoint},
                    ProgramCase{"particles22", particles22Main, 100, true, true, false, FirstLook::ArcPoint}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

TEST_P(QuadJet, RenderStateCProjectionP45AndOneBatchOfQuadsPerFrame) {
  recording::runProgram(GetParam().programMain, {.frames = 3});
  const std::size_t count = static_cast<std::size_t>(GetParam().particleCount);

  const std::vector<Call> startup(recording::startupCalls().begin(), recording::startupCalls().end());
  EXPECT_EQ(callsNamed(startup, "glColorMaterial"),
            (std::vector<Call>{{"glColorMaterial", {GL_FRONT_AND_BACK, GL_SPECULAR}}}));
  EXPECT_EQ(callsNamed(startup, "glAlphaFunc"), (std::vector<Call>{{"glAlphaFunc", {GL_GREATER, 0.5f}}}));
  EXPECT_EQ(callsNamed(startup, "rand").size(), count);  // one draw per launch
  EXPECT_EQ(callsNamed(recording::allCalls(), "gluPerspective"),
            (std::vector<Call>{{"gluPerspective", {45, 1.0, 0.01, 100}}}));

  for (int frame = 1; frame <= 3; ++frame) {
    const Calls calls = frameCalls(frame);
    EXPECT_EQ(callsNamed(calls, "glutGet"), (std::vector<Call>{{"glutGet", {GLUT_ELAPSED_TIME}}}));
    EXPECT_TRUE(callsNamed(calls, "glColorMaterial").empty());
    const std::vector<Call> spin = {{"glRotated", {0.5 * frame, 0, 0, 1}}};
    EXPECT_EQ(callsNamed(calls, "glRotated"), GetParam().spins ? spin : std::vector<Call>{});
    EXPECT_EQ(callsNamed(calls, "glBegin"), (std::vector<Call>{{"glBegin", {GL_QUADS}}}));
    EXPECT_EQ(callsNamed(calls, "glEnd").size(), 1u);
    EXPECT_EQ(callsNamed(calls, "glColor3f").size(), count);
    EXPECT_EQ(callsNamed(calls, "glVertex3f").size(), 4 * count);
  }
}

TEST_P(QuadJet, FirstFrameDrawsEveryQuadAtItsLaunchInTheColourOfClockZero) {
  recording::runProgram(GetParam().programMain, {.frames = 1, .beforeFrame = [](int) { recording::elapsedMs = 700; }});
  const Drawn first = drawnIn(1);
  ASSERT_EQ(first.quads.size(), static_cast<std::size_t>(GetParam().particleCount));
  std::set<int> drawnSeen;
  for (std::size_t i = 0; i < first.quads.size(); ++i) {
    EXPECT_EQ(first.colours[i], (Call{"glColor3f", {1, 0, 0.5}})) << "particle " << i;
    const Quad& quad = first.quads[i];
    switch (GetParam().firstLook) {
      case FirstLook::OriginSquare:  // m = 0.5, s = 0.2
        EXPECT_EQ(quad, (Quad{vertex(0.2f, 0.2f), vertex(0.2f, -0.2f), vertex(-0.2f, -0.2f), vertex(-0.2f, 0.2f)}))
            << "particle " << i;
        break;
      case FirstLook::ArcSquare:
        drawnSeen.insert(drawnForSquare(quad, 0.2f));
        break;
      case FirstLook::ArcPoint:
        drawnSeen.insert(drawnForSquare(quad, 0.0));
        break;
    }
  }
  EXPECT_EQ(drawnSeen.count(0), 0u) << "a quad is not at a launch point on the arc";
  if (GetParam().firstLook != FirstLook::OriginSquare && GetParam().particleCount == 100) {
    EXPECT_GT(drawnSeen.size(), 20u);  // the launch angles spread over 3° to 6°
  }
}

// A steady clock of one unit of flight time per frame. Where the decay depends on the flight
// time alone the whole pool fades together and every flight ends in frames 7, 14, 21 and 28
// (brightness 1, 1, 0.95, 0.85, 0.7, 0.5, 0.25, then below 0); particles18 fades by height and
// spreads out. A relaunch is drawn next frame in the colour colorClock had when it ended.
TEST_P(QuadJet, LockStepWhereTheDecayIsByAgeAndRelaunchInTheColourOfTheMoment) {
  constexpr int kFrames = 30;
  recording::runProgram(GetParam().programMain,
                        {.frames = kFrames, .beforeFrame = [](int frame) { recording::elapsedMs = 920 * frame; }});
  const int count = GetParam().particleCount;

  std::vector<Drawn> frames(kFrames + 1);
  for (int frame = 1; frame <= kFrames; ++frame) {
    frames[static_cast<std::size_t>(frame)] = drawnIn(frame);
  }
  std::set<int> firstEnds;  // the frames in which first flights ended
  std::vector<bool> ended(static_cast<std::size_t>(count), false);
  std::set<int> endFrames;  // frames in which any flight ended
  for (int frame = 1; frame < kFrames; ++frame) {
    const Drawn& now = frames[static_cast<std::size_t>(frame)];
    const Drawn& next = frames[static_cast<std::size_t>(frame) + 1];
    if (GetParam().lockStep) {
      for (const Call& colour : now.colours) {
        ASSERT_EQ(colour, now.colours[0]) << "frame " << frame;
      }
    }
    for (int i : now.respawned) {
      EXPECT_EQ(next.colours[static_cast<std::size_t>(i)], clockColor(0.5f * static_cast<float>(frame - 1)))
          << "particle " << i << " relaunched in frame " << frame;
      if (!ended[static_cast<std::size_t>(i)]) {
        ended[static_cast<std::size_t>(i)] = true;
        firstEnds.insert(frame);
      }
    }
    if (!now.respawned.empty()) {
      endFrames.insert(frame);
      if (GetParam().lockStep) {
        EXPECT_EQ(now.respawned.size(), static_cast<std::size_t>(count)) << "frame " << frame;
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(ended[static_cast<std::size_t>(i)]) << "particle " << i << " never relaunched";
  }
  if (GetParam().lockStep) {
    EXPECT_EQ(endFrames, (std::set<int>{7, 14, 21, 28}));
  } else {
    EXPECT_GT(firstEnds.size(), 1u);  // fading by height, the first flights end apart
  }
}

// Frames 2 and 3 fall in the same millisecond: the particles stay where they are, but still
// fade (by 0.05 times their flight time of 1, or by 0.01 times their height in particles18).
TEST_P(QuadJet, TwoFramesInOneMillisecondMoveNothingButStillFade) {
  recording::runProgram(GetParam().programMain, {.frames = 3, .beforeFrame = [](int) { recording::elapsedMs = 920; }});
  const Drawn second = drawnIn(2);
  const Drawn third = drawnIn(3);
  ASSERT_EQ(third.quads.size(), static_cast<std::size_t>(GetParam().particleCount));
  for (std::size_t i = 0; i < third.quads.size(); ++i) {
    const Point before = centreOf(second.quads[i], GetParam().bar);
    const Point after = centreOf(third.quads[i], GetParam().bar);
    EXPECT_NEAR(after.x, before.x, 1e-5) << "particle " << i;
    EXPECT_NEAR(after.y, before.y, 1e-5) << "particle " << i;
    EXPECT_GT(before.x, 5.0f) << "particle " << i;  // one unit of flight time from its launch

    const double red = second.colours[i][0];  // the brightness: the first launches are red 1
    const double loss = GetParam().bar ? 0.01 * std::abs(double{before.y}) : 0.05;
    EXPECT_NEAR(third.colours[i][0], red - loss, 1e-6) << "particle " << i;
    if (!GetParam().bar) {
      EXPECT_EQ(third.colours[i][0], static_cast<float>(red - 0.05)) << "particle " << i;
    }
  }
}

// The corners keep their order in every frame: a bar's near corner is (-s, -s) beside the
// origin; the squares' corners are shared pairwise.
TEST_P(QuadJet, CornersInDrawingOrder) {
  recording::runProgram(GetParam().programMain,
                        {.frames = 12, .beforeFrame = [](int frame) { recording::elapsedMs = 700 * frame; }});
  for (int frame = 1; frame <= 12; ++frame) {
    for (const Quad& q : drawnIn(frame).quads) {
      ASSERT_EQ(q[0][0], q[1][0]) << "frame " << frame;  // (x + s, y + s), (x + s, ...)
      ASSERT_EQ(q[2][0], q[3][0]) << "frame " << frame;
      ASSERT_EQ(q[0][1], q[3][1]) << "frame " << frame;
      ASSERT_EQ(q[1][1], q[2][1]) << "frame " << frame;
      for (const Call& corner : q) {
        ASSERT_EQ(corner[2], 0.0);
      }
      if (GetParam().bar) {
        ASSERT_EQ(q[2][0], q[2][1]) << "frame " << frame;  // (-s, -s)
        ASSERT_EQ(q[0][0], static_cast<float>(centreOf(q, true).x - double{q[2][0]})) << "frame " << frame;
      }
    }
  }
}

// particles22's faded quads keep the last half-size computed; particles21's grow by t / 0.1.
// Brightness 1 at flight time 2, then 0.9 at flight time 17, then about 0.05 still at 17.
struct FadedCase {
  const char* name;
  int (*programMain)(int, char**);
  bool keepsSize;
  friend void PrintTo(const FadedCase& c, std::ostream* out) { *out << c.name; }
};

class QuadJetFaded : public testing::TestWithParam<FadedCase> {};

TEST_P(QuadJetFaded, FadedBelowATenth) {
  const std::vector<int> times = {1840, 15640};
  recording::runProgram(GetParam().programMain, {.frames = 4, .beforeFrame = [&](int frame) {
                                                   recording::elapsedMs = times[frame == 1 ? 0 : 1];
                                                 }});
  const Drawn bright = drawnIn(3);
  const Drawn faded = drawnIn(4);
  ASSERT_EQ(faded.quads.size(), 100u);
  for (std::size_t i = 0; i < faded.quads.size(); ++i) {
    EXPECT_EQ(bright.colours[i][0], 0.9f);
    EXPECT_EQ(faded.colours[i][0], static_cast<float>(0.9f - 0.05 * 17));
    if (GetParam().keepsSize) {
      EXPECT_EQ(faded.quads[i], bright.quads[i]) << "particle " << i;
    } else {
      const Point p = centreOf(faded.quads[i], false);
      EXPECT_NEAR(faded.quads[i][0][0] - p.x, 17.0, 1e-4) << "particle " << i;  // h = (17 / 0.1) / 10
    }
  }
  EXPECT_EQ(faded.respawned.size(), 100u);  // and then the flights end
}

INSTANTIATE_TEST_SUITE_P(Programs, QuadJetFaded,
                         testing::Values(FadedCase{"particles21", particles21Main, false},
                                         FadedCase{"particles22", particles22Main, true}),
                         [](const testing::TestParamInfo<FadedCase>& info) { return info.param.name; });

// ---- Crafted records, stepped directly ------------------------------------------------------

quadJet::Particle still(float x, float y, float red, float green, float blue, float brightness, float flightTime) {
  return {.launchX = x,
          .launchY = y,
          .launchZ = 0,
          .velocityX = 0,
          .velocityY = 0,
          .velocityZ = 0,
          .acceleration = 0,
          .red = red,
          .green = green,
          .blue = blue,
          .brightness = brightness,
          .flightTime = flightTime};
}

std::vector<Call> verticesLogged() { return callsNamed(recording::allCalls(), "glVertex3f"); }

constexpr quadJet::Jet kBarJet{quadJet::LaunchPoint::Origin, quadJet::HalfSize::ColourOverBrightness,
                               quadJet::Corners::BarFromOrigin, quadJet::Decay::ByHeight};
constexpr quadJet::Jet kColourSquareJet{quadJet::LaunchPoint::Arc, quadJet::HalfSize::ColourOverBrightness,
                                        quadJet::Corners::Square, quadJet::Decay::ByAge};

// Division by a zero brightness or a zero colour sum gives an infinite size, and the quad is
// still drawn; the record goes on (its brightness is 0, not below it).
struct InfiniteCase {
  const char* name;
  quadJet::Jet jet;
  quadJet::Particle particle;
  std::vector<Call> vertices;
  friend void PrintTo(const InfiniteCase& c, std::ostream* out) { *out << c.name; }
};

class QuadJetInfinite : public testing::TestWithParam<InfiniteCase> {};

TEST_P(QuadJetInfinite, SubmitsTheInfiniteCorners) {
  recording::reset();
  quadJet::takeFrameTime(460);
  quadJet::Particle p = GetParam().particle;
  quadJet::stepParticle(p, GetParam().jet);

  const quadJet::Particle& before = GetParam().particle;
  EXPECT_EQ(callsNamed(recording::allCalls(), "glColor3f"),
            (std::vector<Call>{{"glColor3f",
                                {before.red * before.brightness, before.green * before.brightness,
                                 before.blue * before.brightness}}}));
  EXPECT_EQ(verticesLogged(), GetParam().vertices);
  EXPECT_TRUE(callsNamed(recording::allCalls(), "rand").empty());
  EXPECT_EQ(p.brightness, before.brightness);  // at height 0 and flight time 0 nothing is lost
  EXPECT_EQ(p.flightTime, 0.5f);
}

const std::vector<Call> kPlusInfinity = {vertex(kInf, kInf), vertex(kInf, -kInf), vertex(-kInf, -kInf),
                                         vertex(-kInf, kInf)};

INSTANTIATE_TEST_SUITE_P(
    Records, QuadJetInfinite,
    testing::Values(InfiniteCase{"BarAtZeroBrightness", kBarJet, still(0, 0, 1, 0, 0.5f, 0, 0), kPlusInfinity},
                    InfiniteCase{"SquareAtZeroBrightness", kColourSquareJet, still(1, 0.5f, 1, 0, 0.5f, 0, 0),
                                 kPlusInfinity},
                    InfiniteCase{"SquareOfZeroColourSum", kColourSquareJet, still(1, 0.5f, -0.5f, -1, 1.5f, 0.5f, 0),
                                 kPlusInfinity},
                    // A negative colour sum times a brightness of 0 is -0: the size is minus infinity.
                    InfiniteCase{"BarOfNegativeColourSumAtZeroBrightness",
                                 kBarJet,
                                 still(0, 0, -1, -1, 0.5f, 0, 0),
                                 {vertex(-kInf, -kInf), vertex(-kInf, kInf), vertex(kInf, kInf), vertex(kInf, -kInf)}}),
    [](const testing::TestParamInfo<InfiniteCase>& info) { return info.param.name; });

// particles20 divides the flight time by the brightness plus 0.01, the sum kept as a float.
TEST(QuadJetGrowing, DividesByTheBrightnessPlusAHundredthKeptAsAFloat) {
  constexpr float kBrightness = 1e-5f;
  const float halfSize = static_cast<float>(1 / double{static_cast<float>(kBrightness + 0.01)});
  ASSERT_NE(halfSize, static_cast<float>(1 / (kBrightness + 0.01)));  // the two roundings differ here
  recording::reset();
  quadJet::takeFrameTime(0);
  quadJet::Particle p = still(0, 0, 1, 0, 0.5f, kBrightness, 1);
  quadJet::stepParticle(p, {quadJet::LaunchPoint::Arc, quadJet::HalfSize::AgeOverBrightness, quadJet::Corners::Square,
                            quadJet::Decay::ByAge});
  const Quad expected = squareAround({0, 0}, halfSize);
  EXPECT_EQ(verticesLogged(), std::vector<Call>(expected.begin(), expected.end()));
}

// particles21 and particles22 compare the float brightness with the double 0.1: the float
// nearest 0.1 is above it. At this flight time t / 0.1f and t / 0.1 give different corners.
constexpr float kFlightTime = 1.6000243425369263f;
constexpr float kFloatTenth = 0.1f;
const float kBelowTenth = std::nextafter(kFloatTenth, 0.0f);
const float kByFloatTenth = static_cast<float>(kFlightTime / double{kFloatTenth});
const float kByTenth = static_cast<float>(kFlightTime / 0.1);
constexpr float kHeld = 3.0f;  // the half-size some earlier particle left

struct ThresholdCase {
  const char* name;
  quadJet::HalfSize rule;
  float brightness;
  float heldBefore;
  float halfSize;
  friend void PrintTo(const ThresholdCase& c, std::ostream* out) { *out << c.name; }
};

class QuadJetThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(QuadJetThreshold, HalfSizeAroundATenth) {
  const ThresholdCase& c = GetParam();
  ASSERT_NE(squareAround({0, 0}, kByFloatTenth / 10.0), squareAround({0, 0}, kByTenth / 10.0));
  recording::reset();
  quadJet::lastHalfSize = c.heldBefore;
  quadJet::takeFrameTime(0);
  quadJet::Particle p = still(0, 0, 1, 0, 0.5f, c.brightness, kFlightTime);
  quadJet::stepParticle(p, {quadJet::LaunchPoint::Arc, c.rule, quadJet::Corners::TenthSquare, quadJet::Decay::ByAge});

  const Quad expected = squareAround({0, 0}, c.halfSize / 10.0);
  EXPECT_EQ(verticesLogged(), std::vector<Call>(expected.begin(), expected.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Records, QuadJetThreshold,
    testing::Values(
        ThresholdCase{"FlooredAtTheFloatNearestATenth", quadJet::HalfSize::AgeOverBrightnessFloored, kFloatTenth, 0,
                      kByFloatTenth},
        ThresholdCase{"FlooredJustBelowDividesByATenth", quadJet::HalfSize::AgeOverBrightnessFloored, kBelowTenth, 0,
                      kByTenth},
        ThresholdCase{"FlooredAtZeroStaysFinite", quadJet::HalfSize::AgeOverBrightnessFloored, 0, 0, kByTenth},
        ThresholdCase{"HeldAtTheFloatNearestATenth", quadJet::HalfSize::AgeOverBrightnessHeld, kFloatTenth, kHeld,
                      kByFloatTenth},
        ThresholdCase{"HeldJustBelowKeepsTheLastHalfSize", quadJet::HalfSize::AgeOverBrightnessHeld, kBelowTenth, kHeld,
                      kHeld},
        ThresholdCase{"HeldAtZeroKeepsTheLastHalfSize", quadJet::HalfSize::AgeOverBrightnessHeld, 0, kHeld, kHeld},
        ThresholdCase{"HeldBeforeAnyIsComputedIsZero", quadJet::HalfSize::AgeOverBrightnessHeld, 0.05f, 0, 0}),
    [](const testing::TestParamInfo<ThresholdCase>& info) { return info.param.name; });

// The half-size a faded quad keeps is the last one computed by any particle, in this frame or
// an earlier one.
TEST(QuadJetHeld, KeepsTheHalfSizeOfAnotherParticleFromAnEarlierFrame) {
  constexpr quadJet::Jet kJet{quadJet::LaunchPoint::Arc, quadJet::HalfSize::AgeOverBrightnessHeld,
                              quadJet::Corners::TenthSquare, quadJet::Decay::ByAge};
  recording::reset();
  quadJet::lastHalfSize = 0.0f;  // as at process start
  quadJet::takeFrameTime(0);
  quadJet::Particle bright = still(0, 0, 1, 0, 0.5f, 0.5f, 2);  // s = 2 / 0.5 = 4
  quadJet::Particle faded = still(5, 1, 1, 0, 0.5f, 0.09f, 0.2f);
  quadJet::stepParticle(bright, kJet);
  quadJet::stepParticle(faded, kJet);
  quadJet::takeFrameTime(0);  // the next frame: only the faded one is drawn
  quadJet::stepParticle(faded, kJet);

  const Quad kept = squareAround({5, 1}, 0.4);
  const std::vector<Call> vertices = verticesLogged();
  ASSERT_EQ(vertices.size(), 12u);
  EXPECT_EQ(std::vector<Call>(vertices.begin() + 4, vertices.begin() + 8), std::vector<Call>(kept.begin(), kept.end()));
  EXPECT_EQ(std::vector<Call>(vertices.begin() + 8, vertices.end()), std::vector<Call>(kept.begin(), kept.end()));
}

}  // namespace
