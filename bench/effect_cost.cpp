// Effect cost: each program's real display against a null GL layer (the recording layer with
// recording off), in nanoseconds per particle per frame: our own code, apart from the driver.
#include <benchmark/benchmark.h>

#include "tests/all_programs.h"
#include "tests/recording/recording.h"

namespace {

constexpr int kFrameMs = 16;  // milliseconds the controlled clock advances per frame (timed programs)

void drawFrames(benchmark::State& state, const ProgramEntry& program) {
  recording::enabled = false;
  recording::runProgram(program.programMain, {.frames = 0});
  int clockMs = 0;
  for (auto _ : state) {
    clockMs += kFrameMs;
    recording::elapsedMs = clockMs;
    recording::drawFrame();
  }
  // Particles drawn per second, inverted: the time per particle per frame.
  state.counters["per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * program.particleCount,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["particles"] = program.particleCount;
}

}  // namespace

int main(int argc, char** argv) {
  for (const ProgramEntry& program : kAllPrograms) {
    benchmark::RegisterBenchmark(program.name, drawFrames, program);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
