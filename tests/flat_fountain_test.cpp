// particles03 and particles04, frame-exact through the recording layer: 50 light red particles
// as textured squares pushed towards +x or as one line loop in pool order, and the floor.
#include "effects/flat/flat_fountain.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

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

constexpr int kParticles = 50;        // the pool of both programs
constexpr GLuint kBoundTexture = 42;  // a name put in entry 6, so a bind of any other entry shows

// The launch of a whole degree d at the flat fountain's speed of 10.
reference::Launch launchOf(int degrees) { return reference::launchAt(reference::arcAngle(degrees), 10.0); }
using reference::arcDegreeAt;

// One particle's step within a frame: its colour, what it drew (the first vertex being the
// particle's position), and the draws of a spawn.
struct Step {
  Call color;
  std::vector<Call> drawing;
  float x = 0;
  float y = 0;
  int draws = 0;
};

// Reads frame k's walk, split at each colour call, checking on the way that it sits between
// the frame's unrotated preamble and its end work (inside one glBegin(GL_LINE_LOOP)/glEnd when
// `loop`), and that a spawn's four draws come after everything the particle drew.
std::vector<Step> stepsOf(int frame, bool loop) {
  const Calls calls = frameCalls(frame);
  std::vector<Call> preamble{{"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}},
                             {"glMatrixMode", {GL_MODELVIEW}},
                             {"glLoadIdentity", {}},
                             {"glTranslated", {0, 0, -50}},
                             {"glColorMaterial", {GL_FRONT_AND_BACK, GL_SPECULAR}}};
  std::vector<Call> end{{"glutSwapBuffers", {}}, {"glutPostRedisplay", {}}};
  if (loop) {
    preamble.push_back({"glBegin", {GL_LINE_LOOP}});
    end.insert(end.begin(), {"glEnd", {}});
  }
  std::vector<Step> steps;
  if (calls.size() < preamble.size() + end.size() ||
      std::vector<Call>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(preamble.size())) != preamble ||
      std::vector<Call>(calls.end() - static_cast<std::ptrdiff_t>(end.size()), calls.end()) != end) {
    ADD_FAILURE() << "frame " << frame << " is not the unrotated preamble, the walk and the end work";
    return steps;
  }
  for (std::size_t i = preamble.size(); i < calls.size() - end.size(); ++i) {
    const Call& call = calls[i];
    if (call.is("glColor3f")) {
      steps.push_back({.color = call, .drawing = {}, .x = 0, .y = 0, .draws = 0});
    } else if (steps.empty()) {
      ADD_FAILURE() << "frame " << frame << ": a call before the first colour";
    } else if (call.is("rand")) {
      ++steps.back().draws;
    } else {
      Step& step = steps.back();
      EXPECT_EQ(step.draws, 0) << "frame " << frame << ", particle " << steps.size() - 1
                               << ": a GL call after the spawn's draws";
      if (call.is("glVertex3f") && callsNamed(step.drawing, "glVertex3f").empty()) {
        step.x = static_cast<float>(call[0]);
        step.y = static_cast<float>(call[1]);
      }
      step.drawing.push_back(call);
    }
  }
  for (const Step& step : steps) {
    EXPECT_TRUE(step.draws == 0 || step.draws == 4) << "frame " << frame << ": " << step.draws << " draws";
  }
  return steps;
}

// A textured unit square with its lower-left corner at (x, y), after the bind of entry 6.
std::vector<Call> texturedSquareAt(float x, float y) {
  return {{"glBindTexture", {GL_TEXTURE_2D, kBoundTexture}},
          {"glBegin", {GL_QUADS}},
          {"glTexCoord2f", {0, 0}},
          {"glVertex3f", {x, y, 0}},
          {"glTexCoord2f", {1, 0}},
          {"glVertex3f", {x + 1.0f, y, 0}},
          {"glTexCoord2f", {1, 1}},
          {"glVertex3f", {x + 1.0f, y + 1.0f, 0}},
          {"glTexCoord2f", {0, 1}},
          {"glVertex3f", {x, y + 1.0f, 0}},
          {"glEnd", {}}};
}
// One vertex of the frame's line loop.
std::vector<Call> loopVertexAt(float x, float y) { return {{"glVertex3f", {x, y, 0}}}; }

const Call kLightRed{"glColor3f", {1, 0.5, 0.5}};  // a fresh launch's colour

struct ProgramCase {
  const char* name;
  int (*programMain)(int, char**);
  bool loop;                                         // one line loop per frame around the walk
  std::vector<Call> (*drawingAt)(float x, float y);  // what one particle draws
  float floorXMin;                                   // where flights cross the floor: far right
  float floorXMax;                                   // only when pushed towards +x
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

class FlatFountain : public testing::TestWithParam<ProgramCase> {
 protected:
  // Runs the program with entry 6 of textureIds (and its neighbours) holding names of their own.
  void run(int frames) const {
    recording::runProgram(GetParam().programMain, {.frames = frames, .beforeFrame = [](int frame) {
                                                     if (frame == 1) {
                                                       textureIds[kParticleTextureSlot - 1] = kBoundTexture - 1;
                                                       textureIds[kParticleTextureSlot] = kBoundTexture;
                                                       textureIds[kParticleTextureSlot + 1] = kBoundTexture + 1;
                                                     }
                                                   }});
  }
};

INSTANTIATE_TEST_SUITE_P(Programs, FlatFountain,
                         testing::Values(ProgramCase{"particles03", particles03Main, false, texturedSquareAt, 105, 113},
                                         ProgramCase{"particles04", particles04Main, true, loopVertexAt, 22, 34}),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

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

// Drawn in pool order: the i-th particle drawn lies at the launch point of the i-th spawn.
TEST_P(FlatFountain, FirstFrameDrawsFiftyParticlesAtTheirLaunchPointsInLightRed) {
  run(1);
  const std::vector<Step> steps = stepsOf(1, GetParam().loop);
  ASSERT_EQ(steps.size(), static_cast<std::size_t>(kParticles));
  const std::vector<int> degrees = spawnDegrees();
  for (int i = 0; i < kParticles; ++i) {
    EXPECT_EQ(steps[i].color, kLightRed) << "particle " << i;
    EXPECT_EQ(steps[i].x, launchOf(degrees[i]).x) << "particle " << i;
    EXPECT_EQ(steps[i].y, launchOf(degrees[i]).y) << "particle " << i;
  }
}

TEST_P(FlatFountain, EachParticleIsDrawnAsItsProgramsPrimitive) {
  run(3);
  for (int frame = 1; frame <= 3; ++frame) {
    const std::vector<Step> steps = stepsOf(frame, GetParam().loop);
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(kParticles)) << "frame " << frame;
    for (int i = 0; i < kParticles; ++i) {
      EXPECT_EQ(steps[i].drawing, GetParam().drawingAt(steps[i].x, steps[i].y))
          << "frame " << frame << ", particle " << i;
    }
  }
}

// Every flight over 400 frames (four to five per particle), followed by pool index: a 30°
// launch ends after 77 frames and a 59° one after 86, exactly when it lay below the floor and
// far to the right only when pushed; the next frame draws the new launch at its launch point,
// at the same place in the pool (so in particles04 it stays joined to its pool neighbours).
TEST_P(FlatFountain, FlightsEndAfter77FramesAt30DegreesAnd86At59) {
  constexpr int kFrames = 400;
  run(kFrames);
  std::vector<std::vector<Step>> steps(kFrames + 1);
  for (int frame = 1; frame <= kFrames; ++frame) {
    steps[frame] = stepsOf(frame, GetParam().loop);
    ASSERT_EQ(steps[frame].size(), static_cast<std::size_t>(kParticles)) << "frame " << frame;
  }

  int flights30 = 0;
  int flights59 = 0;
  for (int i = 0; i < kParticles; ++i) {
    int start = 1;
    int degrees = arcDegreeAt(steps[1][i].x, steps[1][i].y);
    for (int frame = 1; frame <= kFrames; ++frame) {
      const Step& step = steps[frame][i];
      const bool respawned = step.draws > 0;
      EXPECT_EQ(respawned, step.y < -50.0f) << "particle " << i << ", frame " << frame;
      if (!respawned || frame == kFrames) {
        continue;
      }
      EXPECT_GE(step.x, GetParam().floorXMin) << "particle " << i << ", frame " << frame;
      EXPECT_LE(step.x, GetParam().floorXMax) << "particle " << i << ", frame " << frame;
      const int length = frame - start + 1;
      if (degrees == 30) {
        EXPECT_EQ(length, 77) << "particle " << i << " from frame " << start;
        ++flights30;
      } else if (degrees == 59) {
        EXPECT_EQ(length, 86) << "particle " << i << " from frame " << start;
        ++flights59;
      }
      const Step& next = steps[frame + 1][i];
      start = frame + 1;
      degrees = arcDegreeAt(next.x, next.y);
      EXPECT_NE(degrees, 0) << "particle " << i << " is not relaunched from the arc in frame " << start;
      EXPECT_EQ(next.color, kLightRed);
    }
  }
  EXPECT_GT(flights30, 0);
  EXPECT_GT(flights59, 0);
}

// Crafted records, stepped directly: the floor test is strict and uses this frame's height,
// and a spent particle is still drawn.
using reference::FloorCase;

class FlatFloor : public testing::TestWithParam<FloorCase> {};

TEST_P(FlatFloor, StrictTestOnThisFramesHeight) {
  recording::reset();
  flat::Particle p = reference::restingAt(GetParam().launchY, -0.5f);
  flat::stepFlat(p, flat::kLineLoop);

  ASSERT_GE(recording::allCalls().size(), 2u);
  const std::vector<Call> drawn{recording::allCalls().begin(), recording::allCalls().begin() + 2};
  EXPECT_EQ(drawn,
            (std::vector<Call>{{"glColor3f", {-0.5f, -0.25f, -0.25f}}, {"glVertex3f", {0, GetParam().launchY, 0}}}));
  EXPECT_EQ(callsNamed(recording::allCalls(), "rand").size(), GetParam().respawned ? 4u : 0u);
  EXPECT_EQ(recording::allCalls().size(), GetParam().respawned ? 6u : 2u);  // a spawn makes no GL call
  if (GetParam().respawned) {
    EXPECT_EQ(p.brightness, 1.0f);
    EXPECT_EQ(p.flightTime, 0.0f);
    const int degrees = arcDegreeAt(p.launchX, p.launchY);
    ASSERT_NE(degrees, 0);
    EXPECT_EQ(p.velocityX, launchOf(degrees).velocityX);  // relaunched at this fountain's speed
    EXPECT_EQ(p.velocityY, launchOf(degrees).velocityY);
  } else {
    EXPECT_EQ(p.brightness, static_cast<float>(-0.5f - 0.025));
    EXPECT_EQ(p.flightTime, static_cast<float>(0.05));
    EXPECT_EQ(p.launchY, GetParam().launchY);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, FlatFloor, testing::ValuesIn(reference::kFloorCases), reference::floorCaseName);

}  // namespace
