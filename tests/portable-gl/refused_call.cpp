// A program that makes a GL 1.1 call the layer does not take, linked with the system's GL as
// well: its build must fail, naming the call, rather than draw behind the layer's back.
#include <GL/gl.h>

int main() {
  const GLfloat position[] = {0, 0, 1, 0};
  glBegin(GL_POINTS);
  glVertex3f(0, 0, 0);
  glEnd();
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  return 0;
}
