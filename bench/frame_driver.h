// How the cost benchmark drives a program with no window and no driver behind it: its main runs
// up to GLUT's main loop, then its frames are drawn one by one on a clock the benchmark sets.
#pragma once

namespace frameDriver {

// Runs programMain with no options of its own; returns once its main loop has shown the window
// (reshape at 300 x 300) and left, with display registered and no frame drawn yet.
void startProgram(int (*programMain)(int, char**));

// Draws the next frame, glutGet(GLUT_ELAPSED_TIME) answering `elapsedMs`.
void drawFrame(int elapsedMs);

}  // namespace frameDriver
