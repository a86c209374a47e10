// The demo frame through the recording layer: start-up, the frame protocol, the render-state
// and projection variants and the frame clock, driven by a small stand-in effect.
#include "frame/frame.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "frame/frame_clock.h"
#include "tests/recording/recording.h"

using recording::Call;
using recording::Calls;

namespace {

// A stand-in effect: particle i is one vertex at (i, 0, 0); what it sees is noted below.
struct Seen {
  // stubSpawn appends one entry to this list and to the next two on each call, so equal indices in
  // the three describe the same spawn.
  std::vector<int> spawnedIndices;
  std::vector<float> colorClockAtSpawn;
  // The log's length when the spawn ran, which is also the index the next recorded call will take.
  // That places a spawn in the log although stubSpawn itself records nothing.
  std::vector<std::size_t> logSizeAtSpawn;
  // This list and the two below grow together, by one entry for each stubFrameTime call, and stay
  // empty for an untimed demo.
  std::vector<int> deltas;
  std::vector<double> spinAngleAtFrameTime;
  std::vector<std::size_t> logSizeAtFrameTime;
  // A switch for stubStep rather than an observation. run() resets it with the rest, so a test has
  // to set it after run() and then start the program itself.
  bool respawnFirstEachFrame = false;
};
Seen seen;
// Global because stubMain must have the plain signature of main and so cannot be handed a Demo. It
// keeps its value between runs until run() replaces it.
Demo stubDemo;

void stubSpawn(int i) {
  seen.spawnedIndices.push_back(i);
  seen.colorClockAtSpawn.push_back(colorClock);
  seen.logSizeAtSpawn.push_back(recording::allCalls().size());
}
// The vertex comes before the optional respawn, so a respawning particle is still drawn in that
// frame. Only particle 0 respawns, which gives one extra spawn per frame.
void stubStep(int i) {
  glVertex3f(static_cast<float>(i), 0, 0);
  if (i == 0 && seen.respawnFirstEachFrame) {
    stubSpawn(0);
  }
}
// Notes spinAngle and the log's length at the moment of the call, so that a test can tell which
// frame work was already done and which was still to come.
void stubFrameTime(int deltaMs) {
  seen.deltas.push_back(deltaMs);
  seen.spinAngleAtFrameTime.push_back(spinAngle);
  seen.logSizeAtFrameTime.push_back(recording::allCalls().size());
}
int stubMain(int argc, char** argv) { return runDemo(argc, argv, stubDemo); }

// The defaults give the plainest demo: no rotation, one batch per frame and no frame clock. A test
// names only what it varies.
Demo makeDemo(RenderState state = RenderState::A, SceneRotation rotation = SceneRotation::None,
              Batching batching = Batching::PerFrame, bool timed = false) {
  // Three particles keep the expected call lists short. A null takeFrameTime marks the demo as
  // untimed, and such a demo must not read the clock at all.
  return {.renderState = state,
          .projection = kP45,
          .rotation = rotation,
          .batching = batching,
          .primitive = GL_POINTS,
          .particleCount = 3,
          .spawnParticle = stubSpawn,
          .stepParticle = stubStep,
          .takeFrameTime = timed ? stubFrameTime : nullptr};
}

// The notes are cleared before the program starts because start-up already spawns the pool.
// Clearing them afterwards would lose those spawns, and not clearing them would mix in the
// previous run's.
void run(const Demo& demo, const recording::Run& how = {}) {
  seen = {};
  stubDemo = demo;
  recording::runProgram(stubMain, how);
}

std::vector<Call> asVector(Calls calls) { return {calls.begin(), calls.end()}; }

// The calls initRenderState made: everything between glutCreateWindow and glutReshapeFunc.
std::vector<Call> renderStateCalls() {
  // The flag is updated after the push and the end is tested before it, so neither
  // glutCreateWindow nor glutReshapeFunc is included. The result is empty if no window was
  // created.
  std::vector<Call> calls;
  bool inside = false;
  for (const Call& call : recording::startupCalls()) {
    if (call.is("glutReshapeFunc")) {
      break;
    }
    if (inside) {
      calls.push_back(call);
    }
    inside = inside || call.is("glutCreateWindow");
  }
  return calls;
}

// Expected for render states A and B only, and in this order, since the sequences are compared
// exactly.
const std::vector<Call> kTextureParameters = {
    {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
    {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}},
    {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}},
    {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}},
};
const std::vector<Call> kHints = {
    {"glHint", {GL_FOG_HINT, GL_NICEST}},
    {"glHint", {GL_LINE_SMOOTH_HINT, GL_NICEST}},
    {"glHint", {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST}},
    {"glHint", {GL_POINT_SMOOTH_HINT, GL_NICEST}},
    {"glHint", {GL_POLYGON_SMOOTH_HINT, GL_NICEST}},
};

// The first list is taken by value so that it can be extended and returned, which lets calls nest:
// joined(joined(a, b), c) yields a, b, c in order.
std::vector<Call> joined(std::vector<Call> first, const std::vector<Call>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

// ---- Start-up -------------------------------------------------------------------------------

TEST(Startup, OpensTheWindowThenSetsStateFillsThePoolAndEntersTheLoop) {
  run(makeDemo(), {.frames = 0});

  const std::vector<Call> startup = asVector(recording::startupCalls());
  // Five calls are compared from the front and three from the back. With fewer than eight the
  // ranges would overlap or run outside the vector, so the test stops here.
  ASSERT_GE(startup.size(), 8u);
  EXPECT_EQ(std::vector<Call>(startup.begin(), startup.begin() + 5),
            (std::vector<Call>{{"glutInit", {1}},
                               {"glutInitWindowSize", {300, 300}},
                               {"glutInitWindowPosition", {100, 100}},
                               {"glutInitDisplayMode", {GLUT_DOUBLE | GLUT_DEPTH}},
                               {"glutCreateWindow", {}}}));
  EXPECT_EQ(GLUT_DOUBLE | GLUT_DEPTH, 18);
  EXPECT_EQ(recording::windowTitle(), "Coucou !");
  EXPECT_EQ(std::vector<Call>(startup.end() - 3, startup.end()),
            (std::vector<Call>{{"glutReshapeFunc", {}}, {"glutDisplayFunc", {}}, {"glutMainLoop", {}}}));

  // The whole pool, in index order, after the render state and before the callbacks.
  EXPECT_EQ(seen.spawnedIndices, (std::vector<int>{0, 1, 2}));
  // Three callback and loop calls end the start-up, so size - 3 is the index of glutReshapeFunc.
  // For state A there are 5 + 19 + 3 = 27 calls, and each spawn must see 24.
  for (std::size_t logSize : seen.logSizeAtSpawn) {
    EXPECT_EQ(logSize, startup.size() - 3);
  }
  EXPECT_EQ(seen.colorClockAtSpawn, (std::vector<float>{0, 0, 0}));
}

TEST(Startup, ShowsTheWindowBeforeTheFirstFrame) {
  run(makeDemo(), {.frames = 1});
  const Calls all = recording::allCalls();
  const Calls firstFrame = recording::frameCalls(1);
  // With one frame run, its calls are the tail of the log, so this difference is the index where
  // the frame begins. What lies between start-up and that index is the reshape, from glViewport to
  // the closing glMatrixMode.
  const std::size_t reshapeEnd = all.size() - firstFrame.size();
  EXPECT_TRUE(all[recording::startupCalls().size()].is("glViewport"));
  EXPECT_TRUE(all[reshapeEnd - 1].is("glMatrixMode"));
}

// ---- The frame protocol ---------------------------------------------------------------------

struct ProtocolCase {
  const char* name;
  Demo demo;
  std::vector<Call> firstFrame;
  // GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
  friend void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.name; }
};

class FrameProtocol : public testing::TestWithParam<ProtocolCase> {};

TEST_P(FrameProtocol, FirstFrameCallsInOrder) {
  // Only the timed case reads this time. Its delta goes to stubFrameTime, which makes no GL call,
  // so the value cannot alter the expected list.
  run(GetParam().demo, {.frames = 1, .beforeFrame = [](int) { recording::elapsedMs = 40; }});
  EXPECT_EQ(asVector(recording::frameCalls(1)), GetParam().firstFrame);
}

const Call kClear{"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}};
const Call kModelView{"glMatrixMode", {GL_MODELVIEW}};
const Call kIdentity{"glLoadIdentity", {}};
const Call kBackAway{"glTranslated", {0, 0, -50}};
const Call kColorMaterial{"glColorMaterial", {GL_FRONT_AND_BACK, GL_SPECULAR}};
const Call kVertex0{"glVertex3f", {0, 0, 0}};
const Call kVertex1{"glVertex3f", {1, 0, 0}};
const Call kVertex2{"glVertex3f", {2, 0, 0}};
const Call kSwap{"glutSwapBuffers", {}};
const Call kRedisplay{"glutPostRedisplay", {}};

// The first frame already shows one step of each angle, 0.5 and 1.6, because the counters advance
// before drawing. Per-particle batching leaves glBegin and glEnd to the effect, and the stub makes
// neither call. State C has no glColorMaterial here since it is set once at start-up.
INSTANTIATE_TEST_SUITE_P(
    Variants, FrameProtocol,
    testing::Values(ProtocolCase{"SpinAndTiltPerFrame",
                                 makeDemo(RenderState::A, SceneRotation::SpinAndTilt, Batching::PerFrame),
                                 {kClear, kModelView, kIdentity, kBackAway, Call{"glRotated", {0.5, 0, 1, 0}},
                                  Call{"glRotated", {1.6, 1, 0, 1}}, kColorMaterial, Call{"glBegin", {GL_POINTS}},
                                  kVertex0, kVertex1, kVertex2, Call{"glEnd", {}}, kSwap, kRedisplay}},
                    ProtocolCase{"NoRotationPerParticle",
                                 makeDemo(RenderState::B, SceneRotation::None, Batching::PerParticle),
                                 {kClear, kModelView, kIdentity, kBackAway, kColorMaterial, kVertex0, kVertex1,
                                  kVertex2, kSwap, kRedisplay}},
                    ProtocolCase{"ZSpinTimedRenderStateC",
                                 makeDemo(RenderState::C, SceneRotation::ZSpin, Batching::PerFrame, true),
                                 {Call{"glutGet", {GLUT_ELAPSED_TIME}}, kClear, kModelView, kIdentity, kBackAway,
                                  Call{"glRotated", {0.5, 0, 0, 1}}, Call{"glBegin", {GL_POINTS}}, kVertex0, kVertex1,
                                  kVertex2, Call{"glEnd", {}}, kSwap, kRedisplay}}),
    [](const testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

TEST(FrameCounters, AdvanceAtTheStartAndColorClockAtTheEnd) {
  Demo demo = makeDemo(RenderState::A, SceneRotation::SpinAndTilt);
  run(demo, {.frames = 5});

  double tilt = 0.0;
  for (int frame = 1; frame <= 5; ++frame) {
    // Added up step by step because the comparison is exact: 1.6 has no exact binary form, so 1.6
    // * frame could differ from the running sum in the last bits. Multiples of 0.5 are exact, so
    // the spin below may use a product.
    tilt += 1.6;
    const std::vector<Call> rotations = recording::callsNamed(recording::frameCalls(frame), "glRotated");
    ASSERT_EQ(rotations.size(), 2u);
    EXPECT_EQ(rotations[0][0], 0.5 * frame);
    EXPECT_EQ(rotations[1][0], tilt);  // the double-precision sum, never reduced modulo 360
  }
  // Five frames at 0.5 each, the last step being added when the fifth frame ends.
  EXPECT_EQ(colorClock, 2.5f);
}

TEST(FrameCounters, SpawnsOfFrameKSeeHalfOfKMinusOne) {
  Demo demo = makeDemo();
  // This run without frames only installs the demo. Its three spawns are then discarded and the
  // switch is set, which a second call of run() would undo; hence the direct runProgram below.
  run(demo, {.frames = 0});
  seen = {};
  seen.respawnFirstEachFrame = true;
  recording::runProgram(stubMain, {.frames = 6});
  // Three spawns from main, then one per frame.
  ASSERT_EQ(seen.colorClockAtSpawn.size(), 9u);
  // Skips the three pool spawns. As the clock advances at the end of a frame, the spawn in frame k
  // sees (k - 1) / 2: frame 1 sees 0 and frame 6 sees 2.5.
  EXPECT_EQ(std::vector<float>(seen.colorClockAtSpawn.begin() + 3, seen.colorClockAtSpawn.end()),
            (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}));
}

TEST(FrameCounters, ColorClockStopsAtTwoToTheTwentyThree) {
  // Neighbouring floats are 1 apart from here on. Adding 0.5 lands halfway between two of them and
  // rounds to the even one, which is 8388608 itself, so the clock stands still.
  float clock = 8388608.0f;  // 2^23, reached after 2^24 frames
  run(makeDemo(), {.frames = 1, .beforeFrame = [&](int) { colorClock = clock; }});
  EXPECT_EQ(colorClock, clock);
}

// ---- Render state ---------------------------------------------------------------------------

struct RenderStateCase {
  const char* name;
  RenderState state;
  std::vector<Call> calls;
  friend void PrintTo(const RenderStateCase& c, std::ostream* out) { *out << c.name; }
};

class RenderStates : public testing::TestWithParam<RenderStateCase> {};

TEST_P(RenderStates, ExactCallSequence) {
  // No frames are needed, as the render state is set during start-up.
  run(makeDemo(GetParam().state), {.frames = 0});
  EXPECT_EQ(renderStateCalls(), GetParam().calls);
}

// Opens the sequence of all three render states.
const std::vector<Call> kDepth = {
    {"glClearColor", {0, 0, 0, 0}},
    {"glClearDepth", {1.0}},
    {"glDepthFunc", {GL_LEQUAL}},
    {"glEnable", {GL_DEPTH_TEST}},
};

// A and B set the same blend and alpha functions and differ only in whether the two tests are
// enabled. C lowers the threshold to 0.5, and has no texture or hint calls. The threshold is
// written 0.7f because glAlphaFunc takes a float, and the double 0.7 would not compare equal to
// it.
INSTANTIATE_TEST_SUITE_P(
    Variants, RenderStates,
    testing::Values(RenderStateCase{"A", RenderState::A,
                                    joined(joined(joined(kDepth, {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}},
                                                                  {"glEnable", {GL_BLEND}},
                                                                  {"glAlphaFunc", {GL_GREATER, 0.7f}},
                                                                  {"glEnable", {GL_ALPHA_TEST}},
                                                                  {"glShadeModel", {GL_SMOOTH}},
                                                                  {"glEnable", {GL_TEXTURE_2D}}}),
                                                  kTextureParameters),
                                           kHints)},
                    RenderStateCase{"B", RenderState::B,
                                    joined(joined(joined(kDepth, {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}},
                                                                  {"glDisable", {GL_BLEND}},
                                                                  {"glAlphaFunc", {GL_GREATER, 0.7f}},
                                                                  {"glDisable", {GL_ALPHA_TEST}},
                                                                  {"glShadeModel", {GL_SMOOTH}},
                                                                  {"glEnable", {GL_TEXTURE_2D}}}),
                                                  kTextureParameters),
                                           kHints)},
                    RenderStateCase{"C", RenderState::C,
                                    joined(kDepth, {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE}},
                                                    {"glEnable", {GL_BLEND}},
                                                    {"glAlphaFunc", {GL_GREATER, 0.5f}},
                                                    {"glEnable", {GL_ALPHA_TEST}},
                                                    {"glShadeModel", {GL_SMOOTH}},
                                                    {"glColorMaterial", {GL_FRONT_AND_BACK, GL_SPECULAR}}})}),
    [](const testing::TestParamInfo<RenderStateCase>& info) { return info.param.name; });

// The plain test may share the suite's name because the parameterized instances are registered
// under the prefix Variants/.
TEST(RenderStates, CMakesNoColorMaterialCallPerFrame) {
  run(makeDemo(RenderState::C), {.frames = 3});
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_TRUE(recording::callsNamed(recording::frameCalls(frame), "glColorMaterial").empty());
  }
}

// ---- Projection -----------------------------------------------------------------------------

struct ProjectionCase {
  const char* name;
  Projection projection;
  // Width and height are the window size fed to the run; the three values after them are the
  // arguments expected in gluPerspective.
  int width;
  int height;
  double fieldOfView;
  double aspect;
  double farPlane;
  friend void PrintTo(const ProjectionCase& c, std::ostream* out) { *out << c.name; }
};

class Projections : public testing::TestWithParam<ProjectionCase> {};

TEST_P(Projections, ViewportAndPerspective) {
  const ProjectionCase& c = GetParam();
  Demo demo = makeDemo();
  demo.projection = c.projection;
  run(demo, {.frames = 0, .width = c.width, .height = c.height});

  const Calls all = recording::allCalls();
  // With no frames run, what follows the start-up calls is exactly one reshape. The near plane is
  // 0.01 in every case, so it is not a parameter.
  const std::vector<Call> reshape(all.begin() + static_cast<std::ptrdiff_t>(recording::startupCalls().size()),
                                  all.end());
  EXPECT_EQ(reshape, (std::vector<Call>{{"glViewport", {0, 0, double(c.width), double(c.height)}},
                                        {"glMatrixMode", {GL_PROJECTION}},
                                        {"glLoadIdentity", {}},
                                        {"gluPerspective", {c.fieldOfView, c.aspect, 0.01, c.farPlane}},
                                        {"glMatrixMode", {GL_MODELVIEW}}}));
}

// A height of zero is treated as 1 for the aspect only, giving 300 / 1 = 300, while glViewport
// still receives 0. The tall case, 300 / 600 = 0.5, would come out as 0 with integer division.
INSTANTIATE_TEST_SUITE_P(Variants, Projections,
                         testing::Values(ProjectionCase{"P45Square", kP45, 300, 300, 45, 1.0, 100},
                                         ProjectionCase{"P45Wide", kP45, 600, 300, 45, 2.0, 100},
                                         ProjectionCase{"P45HeightZero", kP45, 300, 0, 45, 300.0, 100},
                                         ProjectionCase{"P90Square", kP90, 300, 300, 90, 1.0, 250},
                                         ProjectionCase{"P90Wide", kP90, 600, 300, 90, 2.0, 250},
                                         ProjectionCase{"P90HeightZero", kP90, 300, 0, 90, 300.0, 250},
                                         ProjectionCase{"P160Square", kP160, 300, 300, 160, 1.0, 100},
                                         ProjectionCase{"P160Wide", kP160, 600, 300, 160, 2.0, 100},
                                         ProjectionCase{"P160HeightZero", kP160, 300, 0, 160, 300.0, 100},
                                         ProjectionCase{"P45Tall", kP45, 300, 600, 45, 0.5, 100}),
                         [](const testing::TestParamInfo<ProjectionCase>& info) { return info.param.name; });

TEST(Projections, ResizeWhileRunningSetsANewProjectionOnly) {
  run(makeDemo(), {.frames = 2, .beforeFrame = [](int frame) {
                     if (frame == 2) {
                       // Resizing before the second frame puts the reshape calls in the log just
                       // ahead of that frame, not inside it.
                       recording::resize(600, 300);
                     }
                   }});
  const Calls all = recording::allCalls();
  const Calls second = recording::frameCalls(2);
  const std::size_t secondStart = all.size() - second.size();
  // A reshape ends with gluPerspective and then glMatrixMode, so the projection is two places
  // before the frame's first call.
  EXPECT_EQ(all[secondStart - 2], (Call{"gluPerspective", {45, 2.0, 0.01, 100}}));
  EXPECT_TRUE(recording::callsNamed(second, "gluPerspective").empty());
}

// ---- Frame clock ----------------------------------------------------------------------------

TEST(FrameClock, DeltasSinceStartThenBetweenCalls) {
  // The clock's previous reading is a global that outlives a test, so it is set here to make the
  // first delta count from zero.
  previousTimeMs = 0;
  recording::elapsedMs = 1234;
  EXPECT_EQ(frameDeltaMs(), 1234);  // the first call: all the time since glutInit
  EXPECT_EQ(frameDeltaMs(), 0);     // two calls within one millisecond
  recording::elapsedMs = 1251;
  EXPECT_EQ(frameDeltaMs(), 17);
  recording::elapsedMs = 61251;  // a long stall: one large step, not clamped
  EXPECT_EQ(frameDeltaMs(), 60000);
}

TEST(FrameClock, StepsAcrossTheWrapOfGlutsMillisecondCount) {
  previousTimeMs = 2147483647 - 5;              // INT_MAX - 5: about 24.8 days after glutInit
  // INT_MIN is spelled as a difference because 2147483648 does not fit in an int. From INT_MAX - 5
  // it is 5 steps to INT_MAX, 1 across the wrap and 10 more, 16 in all. A plain signed subtraction
  // would overflow here.
  recording::elapsedMs = -2147483647 - 1 + 10;  // INT_MIN + 10: the count has wrapped
  EXPECT_EQ(frameDeltaMs(), 16);
  recording::elapsedMs = -2147483647 - 1 + 26;
  EXPECT_EQ(frameDeltaMs(), 16);
}

TEST(FrameClock, TimedDisplayReadsItOnceAfterTheCountersAndBeforeTheClear) {
  const std::vector<int> times = {350, 366, 366, 5366};
  // Frames are numbered from 1, hence the index frame - 1. The first delta is measured from 0, and
  // the repeated 366 must give a delta of 0.
  run(makeDemo(RenderState::C, SceneRotation::None, Batching::PerFrame, true),
      {.frames = 4, .beforeFrame = [&](int frame) { recording::elapsedMs = times[frame - 1]; }});

  EXPECT_EQ(seen.deltas, (std::vector<int>{350, 16, 0, 5000}));
  // The spin angle has already been advanced when the hook runs, and it advances even though this
  // demo draws no rotation.
  EXPECT_EQ(seen.spinAngleAtFrameTime, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
  const Calls all = recording::allCalls();
  for (int frame = 1; frame <= 4; ++frame) {
    // The log's length when the hook ran is the index of the call made right after it. So the
    // clock read must sit just before that index and the clear exactly on it.
    const std::size_t at = seen.logSizeAtFrameTime[static_cast<std::size_t>(frame - 1)];
    EXPECT_EQ(all[at - 1], (Call{"glutGet", {GLUT_ELAPSED_TIME}}));
    EXPECT_TRUE(all[at].is("glClear"));
    EXPECT_EQ(recording::callsNamed(recording::frameCalls(frame), "glutGet").size(), 1u);
  }
}

TEST(FrameClock, UntimedProgramsNeverReadTheClock) {
  // makeDemo leaves the demo untimed by default, so takeFrameTime is null here.
  run(makeDemo(), {.frames = 3});
  EXPECT_TRUE(recording::callsNamed(recording::allCalls(), "glutGet").empty());
}

// ---- Random draws ---------------------------------------------------------------------------

TEST(RandomBelow, ThirtyPlusRandomBelowThirtyCoversThirtyToFiftyNine) {
  // A set drops repeats and keeps its values sorted, so its first and last elements are the
  // smallest and largest draw. Thirty distinct integers from 30 to 59 mean that none was missed;
  // 10000 draws make a chance gap negligible.
  std::set<int> drawn;
  for (int i = 0; i < 10000; ++i) {
    drawn.insert(30 + randomBelow(30));
  }
  EXPECT_EQ(drawn.size(), 30u);
  EXPECT_EQ(*drawn.begin(), 30);
  EXPECT_EQ(*drawn.rbegin(), 59);
}
