// The frame clock: one remembered reading of GLUT's elapsed time.
#include "frame/frame_clock.h"

#include <GL/glut.h>

int previousTimeMs = 0;

int frameDeltaMs() {
  const int now = glutGet(GLUT_ELAPSED_TIME);
  const int delta = now - previousTimeMs;
  previousTimeMs = now;
  return delta;
}
