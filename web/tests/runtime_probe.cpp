// runtime_probe: a small GLUT program for the page runtime's tests. It prints every size its
// reshape is given, draws a frame counter's colour, and at frame 5 does what its argument says.
//
//   runtime_probe trap   traps (an unreachable instruction) in its 5th display
//   runtime_probe null-write, null-read   writes or reads through a null pointer there
//   runtime_probe bounds   writes just past an array there
//   runtime_probe exit   calls exit(3) in its 5th display
//   runtime_probe loop   never returns from its 5th display
//   runtime_probe still  asks for no more frames after its 5th display (a resize draws one more)
//   runtime_probe        draws on
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFaultFrame = 5;  // the display in which the argument's fault happens
const char* fault = "";
int frame = 0;
float* volatile nowhere = nullptr;  // a null pointer the compiler cannot see through
constexpr int kRecords = 100;
float records[kRecords];
volatile int past = kRecords;  // an index just past the records

void reshape(int width, int height) {
  std::printf("reshape %d %d\n", width, height);
  glViewport(0, 0, width, height);
}

void display() {
  ++frame;
  if (frame == kFaultFrame) {
    std::fprintf(stderr, "runtime_probe: %s at frame %d\n", fault, frame);
    if (std::strcmp(fault, "trap") == 0) __builtin_trap();
    if (std::strcmp(fault, "null-write") == 0) *nowhere = 1.0f;
    if (std::strcmp(fault, "null-read") == 0) records[0] = *nowhere;
    if (std::strcmp(fault, "bounds") == 0) records[past] = 1.0f;
    if (std::strcmp(fault, "exit") == 0) std::exit(3);
    if (std::strcmp(fault, "loop") == 0) {
      for (volatile int spin = 0;; spin = spin + 1) {
      }
    }
  }
  glClearColor(static_cast<float>(frame % 256) / 255.0f, 0.5f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
  if (frame < kFaultFrame || std::strcmp(fault, "still") != 0) glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  if (argc > 1) fault = argv[1];
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(300, 300);
  glutCreateWindow("runtime_probe");
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  std::printf("runtime_probe: started\n");
  glutMainLoop();
  return 0;
}
