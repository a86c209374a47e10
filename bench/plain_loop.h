// A plain store-and-draw loop with the calls of immediate mode: what the least a layer can do
// costs. Each vertex is stored with the current colour and texture coordinate; draw hands them on.
#pragma once

#include <GL/gl.h>

namespace plainLoop {

void begin(GLenum mode);
void end();
void color3f(GLfloat r, GLfloat g, GLfloat b);
void texCoord2f(GLfloat s, GLfloat t);
void vertex3f(GLfloat x, GLfloat y, GLfloat z);
void bindTexture(GLenum target, GLuint name);
void draw();

}  // namespace plainLoop
