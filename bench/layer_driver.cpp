// The cost benchmark's frames through the immediate-mode layer onto its null backend, with a
// GLUT that opens nothing: the programs' own code and the layer's (batching, the buffer's
// upload, the state it keeps) are timed, no driver.
#include <GL/glut.h>

#include "bench/frame_driver.h"
#include "portable-gl/backend.h"

namespace {

constexpr int kWindowWidth = 300;  // pixels, the size GLUT first shows the programs' window at
constexpr int kWindowHeight = 300;

void (*reshapeCallback)(int, int) = nullptr;
void (*displayCallback)() = nullptr;
int clockMs = 0;  // what glutGet(GLUT_ELAPSED_TIME) answers

}  // namespace

void glutInit(int*, char**) {}
void glutInitWindowSize(int, int) {}
void glutInitWindowPosition(int, int) {}
void glutInitDisplayMode(unsigned int) {}
int glutCreateWindow(const char*) { return 1; }
void glutReshapeFunc(void (*callback)(int, int)) { reshapeCallback = callback; }
void glutDisplayFunc(void (*callback)()) { displayCallback = callback; }
void glutMainLoop() { reshapeCallback(kWindowWidth, kWindowHeight); }
void glutSwapBuffers() { portableGl::flush(); }  // as the native swap does before presenting
void glutPostRedisplay() {}
int glutGet(GLenum query) { return query == GLUT_ELAPSED_TIME ? clockMs : 0; }

namespace frameDriver {

void startProgram(int (*programMain)(int, char**)) {
  char programName[] = "particles";
  char* argv[] = {programName, nullptr};
  programMain(1, argv);
}

void drawFrame(int elapsedMs) {
  clockMs = elapsedMs;
  displayCallback();
}

}  // namespace frameDriver
