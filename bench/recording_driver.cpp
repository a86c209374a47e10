// The cost benchmark's frames against the recording layer with recording off: a null GL, GLU
// and GLUT, so only the programs' own code is timed.
#include "bench/frame_driver.h"
#include "tests/recording/recording.h"

namespace frameDriver {

void startProgram(int (*programMain)(int, char**)) {
  recording::enabled = false;
  recording::runProgram(programMain, {.frames = 0});
}

void drawFrame(int elapsedMs) {
  recording::elapsedMs = elapsedMs;
  recording::drawFrame();
}

}  // namespace frameDriver
