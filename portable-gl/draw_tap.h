// A tap on what the layer is given, for a platform's tools (the web page's draw list): each
// glBegin with its mode and each vertex with the attributes it takes (the vertices of one glBegin
// are those until the next; a vertex outside glBegin/glEnd, which the layer drops, is not told).
// The layer calls it only while a platform has set portableGlDrawTap; otherwise glBegin tests the
// pointer and nothing else changes.
#pragma once

#include <GL/gl.h>

struct DrawTap {
  // Before the layer takes the glBegin (GL's state can still be read). `waiting`: the vertices of
  // the draws before it that the layer holds and has not sent yet; its next glDrawArrays sends
  // them first.
  void (*begin)(GLenum mode, GLsizei waiting);
  // A vertex (x, y, z, w) as given, with the current colour (RGBA) and texture coordinate.
  void (*vertex)(const GLfloat* position, const GLfloat* color, const GLfloat* texCoord);
};

extern "C" const DrawTap* portableGlDrawTap;  // null: nothing is tapped
