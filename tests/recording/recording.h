// A recording stand-in for GL, GLU and GLUT, linked in place of them in test binaries only.
// Every call is logged with its arguments; glutMainLoop runs a chosen number of frames and
// returns, so a test can drive a program's real main and display and then read the log.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace recording {

// One GL, GLU or GLUT call (or a draw from the C library's rand). Enums, integers and floats are all held exactly as
// doubles.
struct Call {
  static constexpr int kMaxArgs = 10;
  const char* name = "";
  double args[kMaxArgs] = {};
  int argCount = 0;

  Call() = default;
  Call(const char* callName, std::initializer_list<double> callArgs);
  double operator[](int i) const { return args[i]; }
  bool is(const char* callName) const;
};
bool operator==(const Call& a, const Call& b);
void PrintTo(const Call& call, std::ostream* out);  // for GoogleTest's messages

using Calls = std::span<const Call>;

// How glutMainLoop behaves in the next run.
struct Run {
  int frames = 1;   // display calls, after the first reshape
  int width = 300;  // drawing area passed to that first reshape
  int height = 300;
  // Called before frame k (counting from 1): may set elapsedMs, call resize, read state.
  std::function<void(int frame)> beforeFrame = nullptr;
};

// Resets the frame's globals, the clock and rand to their state at process start and clears
// the log, for tests that call an effect's functions directly.
void reset();

// Resets the frame's globals, the clock and rand to their state at process start, clears the
// log and runs programMain with no arguments of its own under `run`.
void runProgram(int (*programMain)(int, char**), const Run& run = {});

// What glutGet(GLUT_ELAPSED_TIME) answers; tests set it, e.g. from Run::beforeFrame.
extern int elapsedMs;
// The error that glTexImage2D raises for glGetError to report, as a GL that cannot take the image
// does; 0 (GL_NO_ERROR, the value reset() sets) for none.
extern unsigned textureImageError;
// When false nothing is logged and the layer allocates nothing: a null GL for benchmarks and
// for runs where only the programs' own work matters.
extern bool enabled;

// Runs the registered display callback once more, as the next frame (after runProgram has
// returned, for benchmarks and long runs that draw frames one by one).
void drawFrame();

// Calls the registered reshape callback, as GLUT does when the window is resized.
void resize(int width, int height);

// Forgets the calls logged so far (frame numbers count again from 1), for long runs.
void clearCalls();

Calls allCalls();
Calls startupCalls();         // up to and including glutMainLoop
Calls frameCalls(int frame);  // everything display did in frame k (counting from 1)

// The calls in `calls` with the given name, in order.
std::vector<Call> callsNamed(Calls calls, const char* name);

// The pixel data handed to each glTexImage2D, in order.
const std::vector<std::vector<unsigned char>>& textureImages();

// The title given to glutCreateWindow.
const std::string& windowTitle();

}  // namespace recording
