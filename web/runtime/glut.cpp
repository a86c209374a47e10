// The GLUT the programs use, in the browser: the window is the page's canvas, the main loop is the
// runtime's display loop (worker.mjs), which calls the exports below; time comes from the runtime.
#include <GL/glut.h>

#include "portable-gl/backend.h"

// What the runtime gives (module "glut" of the page runtime's imports).
#define RUNTIME_IMPORT(name) __attribute__((import_module("glut"), import_name(name)))
extern "C" {
RUNTIME_IMPORT("create_window") void runtimeCreateWindow(const char* title, unsigned int mode);
RUNTIME_IMPORT("elapsed_ms") int runtimeElapsedMs();
RUNTIME_IMPORT("window_size") int runtimeWindowSize(int axis);
RUNTIME_IMPORT("main_loop") void runtimeMainLoop();  // never returns: the runtime takes over
}

namespace {

void (*displayCallback)() = nullptr;
void (*reshapeCallback)(int, int) = nullptr;
bool redisplayPending = false;                       // a display is due at the next frame
unsigned int displayMode = GLUT_RGBA | GLUT_SINGLE;  // GLUT's default mode

}  // namespace

extern "C" {

void glutInit(int*, char**) {}
void glutInitDisplayMode(unsigned int mode) { displayMode = mode; }
// The canvas has the size the page gave it; the program hears of it through its reshape.
void glutInitWindowSize(int, int) {}
void glutInitWindowPosition(int, int) {}

int glutCreateWindow(const char* title) {
  runtimeCreateWindow(title, displayMode);
  redisplayPending = true;  // a new window is drawn once it shows
  return 1;
}

void glutDisplayFunc(void (*callback)()) { displayCallback = callback; }
void glutReshapeFunc(void (*callback)(int, int)) { reshapeCallback = callback; }
void glutPostRedisplay() { redisplayPending = true; }

int glutGet(GLenum what) {
  switch (what) {
    case GLUT_ELAPSED_TIME:
      return runtimeElapsedMs();
    case GLUT_WINDOW_WIDTH:
      return runtimeWindowSize(0);
    case GLUT_WINDOW_HEIGHT:
      return runtimeWindowSize(1);
    default:
      return 0;
  }
}

void glutMainLoop() { runtimeMainLoop(); }

// The frame's batch is drawn at the swap; the browser shows the canvas once the frame's callback returns.
void glutSwapBuffers() { portableGl::flush(); }

// The runtime's side. Draws one frame if one is due; 0 when the program asked for none.
__attribute__((export_name("runtime_display"))) int runtimeDisplay() {
  if (!redisplayPending || displayCallback == nullptr) return 0;
  redisplayPending = false;
  displayCallback();
  return 1;
}

// The canvas has a new size (and at the start of the main loop, its first): GLUT's reshape, or its
// default of a viewport over the whole window.
__attribute__((export_name("runtime_reshape"))) void runtimeReshape(int width, int height) {
  if (reshapeCallback != nullptr) {
    reshapeCallback(width, height);
  } else {
    glViewport(0, 0, width, height);
  }
  redisplayPending = true;
}

// The browser gave back a lost WebGL context: the layer makes its objects again.
__attribute__((export_name("runtime_context_restored"))) void runtimeContextRestored() {
  portableGlContextRestored();
  redisplayPending = true;
}

}  // extern "C"
