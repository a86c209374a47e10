// Programs that make a GL 1.1 call the layer does not take. Built as it is, the call does not
// compile: the layer's <GL/gl.h> declares no such call. With DECLARED_BY_HAND, as a program that
// found the declaration elsewhere and links the system's GL as well, its link must fail, naming
// the call, rather than the call drawing behind the layer's back.
#include <GL/gl.h>

#ifdef DECLARED_BY_HAND
extern "C" void glLightfv(GLenum light, GLenum pname, const GLfloat* params);
#endif

int main() {
  const GLfloat position[] = {0, 0, 1, 0};
  glBegin(GL_POINTS);
  glVertex3f(0, 0, 0);
  glEnd();
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  return 0;
}
