// Every program after a very long run, and every program's frames without heap allocations.
// The counters are advanced as after 10^8 frames; the pool is recycled without allocating.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "frame/frame.h"
#include "tests/address_sanitizer.h"
#include "tests/all_programs.h"
#include "tests/recording/recording.h"

using recording::Call;

// ---- Heap allocations, counted while `countingAllocations` is set ---------------------------
// Under AddressSanitizer the allocator is the sanitizer's own, so nothing is counted there.

namespace {
bool countingAllocations = false;
long allocations = 0;
}  // namespace

#ifndef UNDER_ADDRESS_SANITIZER

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);

extern "C" void* malloc(std::size_t size) {
  allocations += countingAllocations ? 1 : 0;
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
  allocations += countingAllocations ? 1 : 0;
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, std::size_t size) {
  allocations += countingAllocations ? 1 : 0;
  return __libc_realloc(pointer, size);
}
#endif

namespace {

class EveryProgram : public testing::TestWithParam<ProgramEntry> {};

INSTANTIATE_TEST_SUITE_P(Programs, EveryProgram, testing::ValuesIn(kAllPrograms),
                         [](const testing::TestParamInfo<ProgramEntry>& info) { return std::string(info.param.name); });

constexpr int kFramesWatched = 300;  // frames; enough for every program to relaunch particles
// Frames drawn before allocations are counted: none, but through the immediate-mode layer its
// batch grows to a frame's vertices in the first one (the build gives the count).
#ifndef FRAMES_BEFORE_COUNTING
#define FRAMES_BEFORE_COUNTING 0
#endif
constexpr int kFramesBeforeCounting = FRAMES_BEFORE_COUNTING;

void advanceClockForFrame(int frame) { recording::elapsedMs = 16 * frame; }

TEST_P(EveryProgram, FramesAllocateNothingOnTheHeap) {
#ifdef UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "allocations are counted in the plain build";
#endif
  recording::enabled = false;  // the layer itself allocates nothing then
  recording::runProgram(GetParam().programMain, {.frames = 0});
  for (int frame = 1; frame <= kFramesBeforeCounting; ++frame) {
    advanceClockForFrame(frame);
    recording::drawFrame();
  }
  allocations = 0;
  countingAllocations = true;
  for (int frame = kFramesBeforeCounting + 1; frame <= kFramesBeforeCounting + kFramesWatched; ++frame) {
    advanceClockForFrame(frame);
    recording::drawFrame();
  }
  countingAllocations = false;
  recording::enabled = true;
  EXPECT_EQ(allocations, 0);
}

// colorClock at 2^23, where adding 0.5 no longer moves it; the angles after 10^8 frames. Each
// frame's calls are checked and then forgotten, so the log stays small.
TEST_P(EveryProgram, DrawsFiniteValuesAfterAVeryLongRun) {
  constexpr long kLongRunFrames = 100000000;
  double tilt = 0.0;
  for (long i = 0; i < kLongRunFrames; ++i) {
    tilt += 1.6;
  }
  const double spin = 0.5 * kLongRunFrames;

  long relaunchDraws = 0;
  long nonFinite = 0;
  auto checkAndForget = [&](int frame) {
    for (const Call& call : recording::allCalls()) {
      relaunchDraws += call.is("rand") ? 1 : 0;
      for (int i = 0; i < call.argCount; ++i) {
        if (!std::isfinite(call[i]) && nonFinite++ == 0) {
          ADD_FAILURE() << "frame " << frame - 1 << ": " << testing::PrintToString(call);
        }
      }
    }
    recording::clearCalls();
  };
  recording::runProgram(GetParam().programMain, {.frames = kFramesWatched, .beforeFrame = [&](int frame) {
                                                   if (frame == 1) {
                                                     recording::clearCalls();  // start-up: the pool's first launches
                                                     colorClock = 8388608.0f;
                                                     spinAngle = spin;
                                                     tiltAngle = tilt;
                                                   }
                                                   checkAndForget(frame);
                                                   recording::elapsedMs = 50 * frame;
                                                 }});
  checkAndForget(kFramesWatched + 1);

  EXPECT_EQ(nonFinite, 0);
  EXPECT_EQ(colorClock, 8388608.0f);
  EXPECT_EQ(spinAngle, spin + 0.5 * kFramesWatched);
  EXPECT_GT(relaunchDraws, 0);  // particles were relaunched with the long-run counters
}

}  // namespace
