// particles15, particles16 and particles17, frame-exact through the recording layer with a
// controlled clock, and the timed streak jet's end of flight on crafted records.
#include "effects/timed-streak/timed_streak.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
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

constexpr int kPool = 1000;  // records in each of the three pools

using reference::clockColor;

struct ProgramCase {
  const char* name;
  int (*programMain)(int, char**);
  bool fromArc;  // launched from (cos a, sin a, cos a) with z velocity tan a, else from the origin
  double fieldOfView;
  double farPlane;
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

// Where a jet launched with drawn integer d has its head after flight time t.
Call headOf(const ProgramCase& c, int drawn, float flightTime) {
  const float angle = static_cast<float>(drawn / double{565.4866943359375f});
  const double cosine = std::cos(double{angle});
  const double sine = std::sin(double{angle});
  const float launchX = c.fromArc ? static_cast<float>(cosine) : 0.0f;
  const float launchY = c.fromArc ? static_cast<float>(sine) : 0.0f;
  const float velocityX = static_cast<float>(cosine * 10.0f);
  const float velocityY = static_cast<float>(sine * 10.0f);
  const float velocityZ = static_cast<float>((c.fromArc ? std::tan(double{angle}) : cosine) * 10.0f);
  const float launchZ = launchX;  // cos a from the arc, 0 at the origin
  const float accelerationZ = c.fromArc ? 10.0f : 30.0f;
  const double t = flightTime;
  return {"glVertex3f",
          {static_cast<float>(launchX + velocityX * t), static_cast<float>(launchY + velocityY * t),
           static_cast<float>(launchZ + velocityZ * t + accelerationZ * std::pow(t, 2.0))}};
}

// The drawn integer (30 to 59) that puts a head exactly at `head` after flight time t, or 0.
int drawnFor(const ProgramCase& c, const Call& head, float flightTime) {
  for (int d = 30; d <= 59; ++d) {
    if (headOf(c, d, flightTime) == head) {
      return d;
    }
  }
  return 0;
}

Call tailOf(const Call& head) {
  auto tail = [](double v) { return static_cast<float>(v - v / 5.0); };
  return {"glVertex3f", {tail(head[0]), tail(head[1]), tail(head[2])}};
}

// One particle's two vertices and two colours in a frame.
struct Streak {
  Call headColour;
  Call head;
  Call tailColour;
  Call tail;
};
std::vector<Streak> streaksOf(int frame) {
  const std::vector<Call> colours = callsNamed(frameCalls(frame), "glColor3f");
  const std::vector<Call> vertices = callsNamed(frameCalls(frame), "glVertex3f");
  std::vector<Streak> streaks;
  for (std::size_t i = 0; 2 * i + 1 < vertices.size() && 2 * i + 1 < colours.size(); ++i) {
    streaks.push_back({colours[2 * i], vertices[2 * i], colours[2 * i + 1], vertices[2 * i + 1]});
  }
  return streaks;
}

// The particles after whose vertices a spawn drew in this frame.
std::set<int> respawnedIn(int frame) {
  std::set<int> respawned;
  int vertices = 0;
  for (const Call& call : frameCalls(frame)) {
    if (call.is("glVertex3f")) {
      ++vertices;
    } else if (call.is("rand")) {
      respawned.insert((vertices - 1) / 2);
    }
  }
  return respawned;
}

class TimedStreakJet : public testing::TestWithParam<ProgramCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, TimedStreakJet,
                         testing::Values(ProgramCase{"particles15", particles15Main, true, 90, 250},
                                         ProgramCase{"particles16", particles16Main, false, 160, 100},
                                         ProgramCase{"particles17", particles17Main, false, 160, 100}),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

TEST_P(TimedStreakJet, RenderStateBItsProjectionAndOneBatchOfLinesPerFrame) {
  recording::runProgram(GetParam().programMain, {.frames = 3});

  const std::vector<Call> startup(recording::startupCalls().begin(), recording::startupCalls().end());
  EXPECT_EQ(callsNamed(startup, "glDisable"),
            (std::vector<Call>{{"glDisable", {GL_BLEND}}, {"glDisable", {GL_ALPHA_TEST}}}));
  EXPECT_TRUE(callsNamed(startup, "glColorMaterial").empty());
  EXPECT_EQ(callsNamed(startup, "rand").size(), static_cast<std::size_t>(kPool));  // one draw per launch
  EXPECT_EQ(callsNamed(recording::allCalls(), "gluPerspective"),
            (std::vector<Call>{{"gluPerspective", {GetParam().fieldOfView, 1.0, 0.01, GetParam().farPlane}}}));

  for (int frame = 1; frame <= 3; ++frame) {
    const Calls calls = frameCalls(frame);
    EXPECT_EQ(callsNamed(calls, "glutGet"), (std::vector<Call>{{"glutGet", {GLUT_ELAPSED_TIME}}}));
    EXPECT_EQ(callsNamed(calls, "glColorMaterial"),
              (std::vector<Call>{{"glColorMaterial", {GL_FRONT_AND_BACK, GL_SPECULAR}}}));
    EXPECT_TRUE(callsNamed(calls, "glRotated").empty());
    EXPECT_EQ(callsNamed(calls, "glBegin"), (std::vector<Call>{{"glBegin", {GL_LINES}}}));
    EXPECT_EQ(callsNamed(calls, "glEnd").size(), 1u);
    EXPECT_EQ(callsNamed(calls, "glVertex3f").size(), 2u * kPool);
  }
}

TEST_P(TimedStreakJet, FirstFrameDrawsEveryStreakAtItsLaunchPointInTheColourOfClockZero) {
  recording::runProgram(GetParam().programMain, {.frames = 1, .beforeFrame = [](int) { recording::elapsedMs = 700; }});
  const std::vector<Streak> streaks = streaksOf(1);
  ASSERT_EQ(streaks.size(), static_cast<std::size_t>(kPool));
  for (int i = 0; i < kPool; ++i) {
    const Streak& s = streaks[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.headColour, (Call{"glColor3f", {1, 0, 0.5}})) << "particle " << i;
    EXPECT_EQ(s.tailColour, (Call{"glColor3f", {0, 0, 0}})) << "particle " << i;
    EXPECT_NE(drawnFor(GetParam(), s.head, 0.0f), 0) << "particle " << i << " is not at a launch point";
    EXPECT_EQ(s.tail, tailOf(s.head)) << "particle " << i;
    if (!GetParam().fromArc) {
      EXPECT_EQ(s.head, (Call{"glVertex3f", {0, 0, 0}}));  // head and tail coincide at the origin
      EXPECT_EQ(s.tail, s.head);
    }
  }
}

// The first frame's step is the whole time since start (1840 ms: two units of flight time);
// each later one the time since the frame before, kept as a float.
TEST_P(TimedStreakJet, FlightTimeAdvancesByTheMeasuredTimeFromTheFirstFrameOn) {
  const std::vector<int> times = {1840, 1856};
  recording::runProgram(GetParam().programMain, {.frames = 3, .beforeFrame = [&](int frame) {
                                                   recording::elapsedMs =
                                                       times[static_cast<std::size_t>(std::min(frame, 2) - 1)];
                                                 }});
  const float secondStep = static_cast<float>(16 / double{920.0f});
  const float third = static_cast<float>(2.0f + double{secondStep});
  const std::vector<Streak> second = streaksOf(2);
  const std::vector<Streak> thirdFrame = streaksOf(3);
  ASSERT_EQ(second.size(), static_cast<std::size_t>(kPool));

  std::set<int> drawnSeen;
  for (int i = 0; i < kPool; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const int drawn = drawnFor(GetParam(), second[k].head, 2.0f);
    ASSERT_NE(drawn, 0) << "particle " << i << " is not two units of flight time from a launch";
    EXPECT_EQ(thirdFrame[k].head, headOf(GetParam(), drawn, third)) << "particle " << i;
    EXPECT_EQ(second[k].tail, tailOf(second[k].head));
    drawnSeen.insert(drawn);
  }
  EXPECT_EQ(drawnSeen.size(), 30u);  // 1000 launches cover every angle of about 3° to 6°
}

// Two frames within one millisecond, then large steps until every first flight has ended: the
// brightness (the head's red, since the first launches are red 1) falls by 0.001 times the height
// in every frame whatever the step, and a flight ends in the frame its brightness drops below 0.
TEST_P(TimedStreakJet, FadesByHeightPerFrameAndRelaunchesInTheColourOfTheMoment) {
  constexpr int kFrames = 24;
  recording::runProgram(GetParam().programMain, {.frames = kFrames, .beforeFrame = [](int frame) {
                                                   recording::elapsedMs = frame <= 2 ? 500 : 500 + 46000 * (frame - 2);
                                                 }});
  std::vector<std::vector<Streak>> frames(kFrames + 1);
  std::vector<std::set<int>> respawns(kFrames + 1);
  for (int frame = 1; frame <= kFrames; ++frame) {
    frames[static_cast<std::size_t>(frame)] = streaksOf(frame);
    respawns[static_cast<std::size_t>(frame)] = respawnedIn(frame);
    ASSERT_EQ(frames[static_cast<std::size_t>(frame)].size(), static_cast<std::size_t>(kPool));
  }

  int relaunched = 0;
  for (int i = 0; i < kPool; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    EXPECT_EQ(frames[3][k].head, frames[2][k].head) << "particle " << i << " moved in a step of 0";
    EXPECT_LT(frames[3][k].headColour[0], frames[2][k].headColour[0]) << "particle " << i;
    if (!GetParam().fromArc) {
      EXPECT_EQ(frames[2][k].headColour[0], 1.0) << "particle " << i << " lost brightness at height 0";
    }
    for (int frame = 1; frame < kFrames; ++frame) {
      const Streak& now = frames[static_cast<std::size_t>(frame)][k];
      const Streak& next = frames[static_cast<std::size_t>(frame) + 1][k];
      const float brightness = static_cast<float>(now.headColour[0] - 0.001 * std::abs(now.head[1]));
      EXPECT_EQ(respawns[static_cast<std::size_t>(frame)].count(i), brightness < 0 ? 1u : 0u)
          << "particle " << i << " frame " << frame;
      if (brightness >= 0) {
        ASSERT_EQ(next.headColour, (Call{"glColor3f", {brightness, 0, brightness * 0.5f}}))
            << "particle " << i << " frame " << frame + 1;
        continue;
      }
      // Drawn in the next frame at a launch point, in the colour colorClock had when it ended.
      EXPECT_EQ(next.headColour, clockColor(0.5f * static_cast<float>(frame - 1))) << "particle " << i;
      EXPECT_NE(drawnFor(GetParam(), next.head, 0.0f), 0) << "particle " << i;
      ++relaunched;
      break;
    }
  }
  EXPECT_EQ(relaunched, kPool);
}

// Crafted records, stepped directly: the end test is strict, and depth counts as height.
struct EndCase {
  const char* name;
  float brightness;
  float launchY;
  bool relaunched;
  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class TimedStreakEnd : public testing::TestWithParam<EndCase> {};

TEST_P(TimedStreakEnd, StrictTestOnTheBrightnessAfterThisFramesLoss) {
  const EndCase& c = GetParam();
  recording::reset();
  timedStreak::takeFrameTime(460);  // half a unit of flight time
  timedStreak::Particle p{.launchX = 2,
                          .launchY = c.launchY,
                          .launchZ = 0,
                          .velocityX = 0,
                          .velocityY = 0,
                          .velocityZ = 0,
                          .accelerationZ = 0,
                          .red = 1,
                          .green = 0.5f,
                          .blue = 0.25f,
                          .brightness = c.brightness,
                          .flightTime = 1};
  timedStreak::stepParticle(p, {timedStreak::LaunchPoint::Origin, timedStreak::LiftZ::Cosine, 30.0f});

  // Drawn once, even at brightness 0 (a black head), before anything else happens.
  EXPECT_EQ(callsNamed(recording::allCalls(), "glColor3f"),
            (std::vector<Call>{{"glColor3f", {c.brightness, c.brightness * 0.5f, c.brightness * 0.25f}},
                               {"glColor3f", {0, 0, 0}}}));
  EXPECT_EQ(callsNamed(recording::allCalls(), "glVertex3f"),
            (std::vector<Call>{{"glVertex3f", {2, c.launchY, 0}},
                               {"glVertex3f", {1.6f, static_cast<float>(c.launchY - c.launchY / 5.0), 0}}}));
  EXPECT_EQ(callsNamed(recording::allCalls(), "rand").size(), c.relaunched ? 1u : 0u);
  if (c.relaunched) {
    EXPECT_EQ(p.brightness, 1.0f);
    EXPECT_EQ(p.flightTime, 0.0f);
    EXPECT_EQ(p.launchX, 0.0f);
  } else {
    EXPECT_EQ(p.brightness, static_cast<float>(c.brightness - 0.001 * std::abs(double{c.launchY})));
    EXPECT_EQ(p.flightTime, 1.5f);
    EXPECT_EQ(p.launchX, 2.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Records, TimedStreakEnd,
                         testing::Values(EndCase{"ZeroAtHeightZeroStaysForAnotherFrame", 0.0f, 0.0f, false},
                                         EndCase{"ZeroAboveTheAxisIsRelaunched", 0.0f, 1.0f, true},
                                         EndCase{"DepthBelowTheAxisFadesAsHeight", 0.5f, -400.0f, false},
                                         EndCase{"DepthBelowTheAxisCanEndTheFlight", 0.5f, -600.0f, true}),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
