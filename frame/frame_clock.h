// The frame clock of the timed programs: milliseconds since the previous frame.
#pragma once

// GLUT's elapsed time seen by the previous call; 0 at start, changed by frameDeltaMs alone.
extern int previousTimeMs;

// Milliseconds since the previous call (on the first call, since glutInit). Not smoothed,
// averaged or clamped: two calls in one millisecond give 0, a stall gives one large value.
// Across the wrap of GLUT's int millisecond count (after about 24.8 days) it stays correct.
int frameDeltaMs();
