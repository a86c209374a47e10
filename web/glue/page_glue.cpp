// The programs' side of the web page: what a page asks of a running program, and what a lost
// WebGL context needs. Linked into every web program beside Emscripten's GLUT.
#include <GL/glut.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include "portable-gl/backend.h"

namespace {

constexpr const char* kCanvas = "!canvas";  // this module's own canvas, the GLUT window (study_glut.js)

// Called when the browser takes the WebGL context away. Consuming the event asks the browser to
// give a new one back later; until then GL calls do nothing.
EM_BOOL onContextLost(int, const void*, void*) { return EM_TRUE; }

// The new context starts empty: the layer makes its shaders, buffer and textures again and sets
// its state (viewport included); the next frame draws as before.
EM_BOOL onContextRestored(int, const void*, void*) {
  portableGlContextRestored();
  return EM_TRUE;
}

// Registers the context callbacks before main runs, so even the first frame is covered.
struct ContextWatch {
  ContextWatch() {
    emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, onContextLost);
    emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, onContextRestored);
  }
} contextWatch;

}  // namespace

// The page resized the canvas: tell the program, as a window manager would tell a native one.
extern "C" EMSCRIPTEN_KEEPALIVE void pageResize(int width, int height) { glutReshapeWindow(width, height); }
