// The frame clock: one remembered reading of GLUT's elapsed time.
#include "frame/frame_clock.h"

#include <GL/glut.h>

int previousTimeMs = 0;

int frameDeltaMs() {
  const int now = glutGet(GLUT_ELAPSED_TIME);
  // GLUT's elapsed time wraps past INT_MAX after about 24.8 days: take the difference modulo
  // 2^32, so the frame across the wrap gets its true small step (and no signed overflow).
  const int delta = static_cast<int>(static_cast<unsigned>(now) - static_cast<unsigned>(previousTimeMs));
  previousTimeMs = now;
  return delta;
}
