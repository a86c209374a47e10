// conformance_scenes: draws one conformance scene in a 300 x 300 GLUT window, every frame anew,
// until the window is closed (or the frame tap ends it after the frame it saves).
//
//   conformance_scenes <scene>   draws that scene
//   conformance_scenes --list    prints every scene's name and what it shows, one a line
#include <GL/glut.h>

#include <cstdio>
#include <cstring>

#include "tests/conformance/scenes.h"

namespace {

constexpr int kWindowX = 100;  // screen position of the window, pixels, as the programs open theirs
constexpr int kWindowY = 100;

const conformance::Scene* scene = nullptr;  // the scene being drawn

void reshape(int width, int height) { glViewport(0, 0, width, height); }

void display() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene->draw();
  glutSwapBuffers();
  glutPostRedisplay();
}

int usage() {
  std::fprintf(stderr, "usage: conformance_scenes <scene> | --list\nscenes:");
  for (const conformance::Scene& each : conformance::allScenes()) {
    std::fprintf(stderr, " %s", each.name);
  }
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const conformance::Scene& each : conformance::allScenes()) {
      std::printf("%s\t%s\n", each.name, each.shows);
    }
    return 0;
  }
  glutInit(&argc, argv);  // takes GLUT's own options, leaving the scene's name
  if (argc != 2 || (scene = conformance::findScene(argv[1])) == nullptr) {
    return usage();
  }
  glutInitWindowSize(conformance::kSceneWidth, conformance::kSceneHeight);
  glutInitWindowPosition(kWindowX, kWindowY);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutCreateWindow(scene->name);
  scene->setUp();
  glutReshapeFunc(reshape);
  glutDisplayFunc(display);
  glutMainLoop();
  return 0;
}
