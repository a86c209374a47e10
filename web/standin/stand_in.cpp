// TEMPORARY: what Emscripten's own GL emulation lacks, until the layer lands.
// Lighting is never on, so the colour material changes nothing.
#include <GL/gl.h>
extern "C" void glColorMaterial(GLenum, GLenum) {}
