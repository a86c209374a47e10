// The recording GL/GLU/GLUT layer. Defines the library functions the programs call, with the
// exact signatures of the system headers, so it links in their place.
#include "tests/recording/recording.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/frame.h"
#include "frame/frame_clock.h"

namespace recording {

// Stands in for GLUT, GLU and GL without opening a window: while recording is enabled each call is
// appended to one log in order, and the few that must answer do so from variables kept here.
// runProgram clears the state and enters a program's main, which registers its callbacks;
// glutMainLoop then resizes, draws the requested frames and returns, so that main can return too.
// Positions noted in the log on the way let startupCalls and frameCalls cut it into parts
// afterwards. The state is shared and has no locking, so runs must follow one another.
int elapsedMs = 0;
unsigned textureImageError = GL_NO_ERROR;
// Turns off the log, not the layer: callbacks still run, queries still answer and texture images
// are still kept. reset leaves it alone, so a test that clears it must set it again.
bool enabled = true;

namespace {

std::vector<Call> callLog;
std::vector<std::size_t> frameStarts;  // index in callLog at which each display call began
std::size_t mainLoopEnd = 0;           // index in callLog just past glutMainLoop
std::vector<std::vector<unsigned char>> images;
// Starts at 1 because GL reserves texture name 0 for the default texture.
GLuint nextTextureName = 1;
GLenum errorFlag = GL_NO_ERROR;  // what the next glGetError answers
std::string title;
Run currentRun;
void (*reshapeCallback)(int, int) = nullptr;
void (*displayCallback)() = nullptr;

void record(const char* name, std::initializer_list<double> args) {
  if (enabled) {
    callLog.emplace_back(name, args);
  }
}

// A view into callLog, not a copy: the next recorded call may move the log's storage, so use or
// copy the slice first. begin must not exceed end, or the unsigned difference wraps.
Calls slice(std::size_t begin, std::size_t end) { return Calls(callLog).subspan(begin, end - begin); }

}  // namespace

// Arguments beyond kMaxArgs are dropped silently, so two calls that differ only there compare
// equal.
Call::Call(const char* callName, std::initializer_list<double> callArgs) : name(callName) {
  for (double arg : callArgs) {
    if (argCount < kMaxArgs) {
      args[argCount++] = arg;
    }
  }
}

bool Call::is(const char* callName) const { return std::strcmp(name, callName) == 0; }

bool operator==(const Call& a, const Call& b) {
  if (!a.is(b.name) || a.argCount != b.argCount) {
    return false;
  }
  for (int i = 0; i < a.argCount; ++i) {
    if (a.args[i] != b.args[i]) {
      return false;
    }
  }
  return true;
}

void PrintTo(const Call& call, std::ostream* out) {
  *out << call.name << '(';
  // 17 significant digits tell any two different doubles apart, so a failed comparison shows where
  // the calls differ.
  const auto oldPrecision = out->precision(17);
  for (int i = 0; i < call.argCount; ++i) {
    *out << (i > 0 ? ", " : "") << call.args[i];
  }
  out->precision(oldPrecision);
  *out << ')';
}

// Programs run one after another in one process, so the globals they advance must return to their
// start values, or a second run would begin with the first one's angles and clock. elapsedMs and
// textureImageError are cleared too: values set before runProgram are lost.
void reset() {
  spinAngle = 0.0;
  tiltAngle = 0.0;
  colorClock = 0.0f;
  previousTimeMs = 0;
  for (GLuint& id : textureIds) {
    id = 0;
  }
  std::srand(1);  // the state of an unseeded rand
  elapsedMs = 0;
  textureImageError = GL_NO_ERROR;
  errorFlag = GL_NO_ERROR;
  callLog.clear();
  frameStarts.clear();
  images.clear();
  mainLoopEnd = 0;
  title.clear();
  nextTextureName = 1;
  reshapeCallback = nullptr;
  displayCallback = nullptr;
  currentRun = {};
}

void runProgram(int (*programMain)(int, char**), const Run& run) {
  reset();
  // Must follow reset, which empties currentRun; glutMainLoop reads the size, frame count and hook
  // from this copy.
  currentRun = run;

  char programName[] = "particles";
  char* argv[] = {programName, nullptr};
  programMain(1, argv);
}

void drawFrame() {
  if (enabled) {
    // Marked before the callback runs, so the frame's first call falls inside its slice. Frames
    // drawn with recording off get no mark and no number in frameCalls.
    frameStarts.push_back(callLog.size());
  }
  if (displayCallback != nullptr) {
    displayCallback();
  }
}

void resize(int width, int height) {
  if (reshapeCallback != nullptr) {
    reshapeCallback(width, height);
  }
}

// Keeps the callbacks and the program's state, so a test can go on with drawFrame; the next
// recorded frame is then frame 1 again.
void clearCalls() {
  callLog.clear();
  frameStarts.clear();
}

Calls allCalls() { return callLog; }
Calls startupCalls() { return slice(0, mainLoopEnd); }
Calls frameCalls(int frame) {
  // Frames count from 1. With marks {10, 25} and 40 calls logged, frame 1 is calls 10 to 24 and
  // frame 2 is 25 to 39. For frame 0 or one past the last mark, at throws std::out_of_range.
  const std::size_t begin = frameStarts.at(static_cast<std::size_t>(frame - 1));
  const std::size_t end = static_cast<std::size_t>(frame) < frameStarts.size()
                              ? frameStarts[static_cast<std::size_t>(frame)]
                              : callLog.size();
  return slice(begin, end);
}

std::vector<Call> callsNamed(Calls calls, const char* name) {
  std::vector<Call> named;
  for (const Call& call : calls) {
    if (call.is(name)) {
      named.push_back(call);
    }
  }
  return named;
}

const std::vector<std::vector<unsigned char>>& textureImages() { return images; }
const std::string& windowTitle() { return title; }

}  // namespace recording

using recording::record;

// ---- GLUT -----------------------------------------------------------------------------------

void glutInit(int* argc, char** /*argv*/) { record("glutInit", {double(*argc)}); }
void glutInitWindowSize(int width, int height) { record("glutInitWindowSize", {double(width), double(height)}); }
void glutInitWindowPosition(int x, int y) { record("glutInitWindowPosition", {double(x), double(y)}); }
void glutInitDisplayMode(unsigned int mode) { record("glutInitDisplayMode", {double(mode)}); }
int glutCreateWindow(const char* title) {
  recording::title = title;
  record("glutCreateWindow", {});
  return 1;
}
void glutReshapeFunc(void (*callback)(int, int)) {
  recording::reshapeCallback = callback;
  record("glutReshapeFunc", {});
}
void glutDisplayFunc(void (*callback)()) {
  recording::displayCallback = callback;
  record("glutDisplayFunc", {});
}
void glutMainLoop() {
  using namespace recording;
  record("glutMainLoop", {});
  // Taken after glutMainLoop is logged, so that call closes the startup slice. The calls of the
  // resize below lie before the first frame mark: allCalls has them, startupCalls and
  // frameCalls(1) do not.
  mainLoopEnd = callLog.size();
  resize(currentRun.width, currentRun.height);  // GLUT shows the window before the first frame
  for (int frame = 1; frame <= currentRun.frames; ++frame) {
    if (currentRun.beforeFrame) {
      // Runs before the frame is marked, so it can set elapsedMs for that frame.
      currentRun.beforeFrame(frame);
    }
    drawFrame();
  }
}
void glutSwapBuffers() { record("glutSwapBuffers", {}); }
// Schedules nothing: currentRun.frames alone decides how often glutMainLoop draws.
void glutPostRedisplay() { record("glutPostRedisplay", {}); }
int glutGet(GLenum query) {
  record("glutGet", {double(query)});
  return query == GLUT_ELAPSED_TIME ? recording::elapsedMs : 0;
}

// Built with RECORDING_WITHOUT_GL, it stands in for GLUT alone: the immediate-mode layer
// is linked in its place for GL and GLU (the heap test of the programs drawing through it).
#ifndef RECORDING_WITHOUT_GL

// ---- GLU ------------------------------------------------------------------------------------

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  record("gluPerspective", {fovy, aspect, zNear, zFar});
}

// ---- GL -------------------------------------------------------------------------------------

void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { record("glClearColor", {r, g, b, a}); }
void glClearDepth(GLclampd depth) { record("glClearDepth", {depth}); }
void glDepthFunc(GLenum func) { record("glDepthFunc", {double(func)}); }
void glEnable(GLenum cap) { record("glEnable", {double(cap)}); }
void glDisable(GLenum cap) { record("glDisable", {double(cap)}); }
void glBlendFunc(GLenum sfactor, GLenum dfactor) { record("glBlendFunc", {double(sfactor), double(dfactor)}); }
void glAlphaFunc(GLenum func, GLclampf ref) { record("glAlphaFunc", {double(func), ref}); }
void glShadeModel(GLenum mode) { record("glShadeModel", {double(mode)}); }
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
  record("glTexParameteri", {double(target), double(pname), double(param)});
}
void glHint(GLenum target, GLenum mode) { record("glHint", {double(target), double(mode)}); }
void glColorMaterial(GLenum face, GLenum mode) { record("glColorMaterial", {double(face), double(mode)}); }
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  record("glViewport", {double(x), double(y), double(width), double(height)});
}
void glMatrixMode(GLenum mode) { record("glMatrixMode", {double(mode)}); }
void glLoadIdentity() { record("glLoadIdentity", {}); }
void glClear(GLbitfield mask) { record("glClear", {double(mask)}); }
void glTranslated(GLdouble x, GLdouble y, GLdouble z) { record("glTranslated", {x, y, z}); }
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) { record("glRotated", {angle, x, y, z}); }
void glBegin(GLenum mode) { record("glBegin", {double(mode)}); }
void glEnd() { record("glEnd", {}); }
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { record("glColor3f", {r, g, b}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { record("glVertex3f", {x, y, z}); }
void glTexCoord2f(GLfloat s, GLfloat t) { record("glTexCoord2f", {s, t}); }
void glBindTexture(GLenum target, GLuint texture) { record("glBindTexture", {double(target), double(texture)}); }
void glPixelStorei(GLenum pname, GLint param) { record("glPixelStorei", {double(pname), double(param)}); }
void glGenTextures(GLsizei n, GLuint* textures) {
  record("glGenTextures", {double(n)});
  for (GLsizei i = 0; i < n; ++i) {
    // Numbering goes on across calls until reset: requests for 3 and then 2 names give 1, 2, 3 and
    // then 4, 5.
    textures[i] = recording::nextTextureName++;
  }
}
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
  record("glTexImage2D", {double(target), double(level), double(internalFormat), double(width), double(height),
                          double(border), double(format), double(type)});
  const std::size_t bytesPerPixel = format == GL_RGBA ? 4 : 3;
  // Counts one byte per component and no row padding: a 2 by 2 image takes 16 bytes as GL_RGBA and
  // 12 otherwise.
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerPixel;
  const auto* bytes = static_cast<const unsigned char*>(pixels);
  // Null pixels add an empty image, so the list keeps one entry per upload, in upload order.
  recording::images.emplace_back(bytes, bytes + (bytes != nullptr ? size : 0));
  recording::errorFlag = recording::textureImageError;
}
GLenum glGetError() {
  record("glGetError", {});
  const GLenum error = recording::errorFlag;
  // Reading the error clears it, as in GL, so a failed upload is reported once.
  recording::errorFlag = GL_NO_ERROR;
  return error;
}

#endif  // RECORDING_WITHOUT_GL

// ---- The C library's generator --------------------------------------------------------------

// rand is logged too, so tests see where the spawn rules draw (inside or outside glBegin/glEnd);
// the values come from the C library's own rand.
extern "C" int rand() noexcept {
  using RandFunction = int (*)();
  // RTLD_NEXT skips this definition and finds the C library's; calling rand by name here would
  // recurse. The lookup is done once, on the first draw.
  static const auto libraryRand = reinterpret_cast<RandFunction>(dlsym(RTLD_NEXT, "rand"));
  record("rand", {});
  return libraryRand();
}
