// Effect cost: each program's real display against a null GL (the recording layer with recording
// off, or the immediate-mode layer on its null backend), in nanoseconds per particle per frame.
#include <benchmark/benchmark.h>

#include "bench/frame_driver.h"
#include "tests/all_programs.h"

namespace {

constexpr int kFrameMs = 16;  // milliseconds the controlled clock advances per frame (timed programs)

void drawFrames(benchmark::State& state, const ProgramEntry& program) {
  frameDriver::startProgram(program.programMain);
  int clockMs = 0;
  for (auto _ : state) {
    clockMs += kFrameMs;
    frameDriver::drawFrame(clockMs);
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
