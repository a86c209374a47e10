// The spine of every program: the entry, the window, and the frame protocol of display.
#include "frame/frame.h"

#include <GL/glut.h>

#include <cstdlib>

#include "frame/frame_clock.h"
#include "frame/render_state.h"

double spinAngle = 0.0;
double tiltAngle = 0.0;
float colorClock = 0.0f;
GLuint textureIds[kTextureSlots] = {};
PoolView runningPool;

int randomBelow(int n) { return std::rand() % n; }

namespace {

constexpr int kWindowWidth = 300;   // pixels
constexpr int kWindowHeight = 300;  // pixels
constexpr int kWindowX = 100;       // screen position of the window, pixels
constexpr int kWindowY = 100;
constexpr const char* kWindowTitle = "Coucou !";
constexpr double kSpinStep = 0.5;        // degrees added to spinAngle each frame
constexpr double kTiltStep = 1.6;        // degrees added to tiltAngle each frame
constexpr float kColorClockStep = 0.5f;  // added to colorClock at the end of each frame
constexpr double kSceneDistance = 50.0;  // the scene's origin lies this far in front of the viewer

Demo demo;  // the running program's choices, set once by runDemo

void rotateScene() {
  switch (demo.rotation) {
    case SceneRotation::None:
      break;
    case SceneRotation::SpinAndTilt:
      glRotated(spinAngle, 0, 1, 0);
      glRotated(tiltAngle, 1, 0, 1);
      break;
    case SceneRotation::ZSpin:
      glRotated(spinAngle, 0, 0, 1);
      break;
  }
}

// The walk of a program that steps by index.
void walkByIndex() {
  for (int i = 0; i < demo.particleCount; ++i) {
    demo.stepParticle(i);
  }
}

void reshape(int width, int height) { applyProjection(demo.projection, width, height); }

void display() {
  // Frame-start work
  spinAngle += kSpinStep;
  tiltAngle += kTiltStep;
  if (demo.takeFrameTime != nullptr) {
    demo.takeFrameTime(frameDeltaMs());
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0, 0, -kSceneDistance);

  // The effect
  rotateScene();
  if (demo.renderState != RenderState::C) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_SPECULAR);  // no visible effect: lighting is off
  }
  if (demo.batching == Batching::PerFrame) {
    glBegin(demo.primitive);
  }
  demo.walk();  // the effect's step on every record, in index order
  if (demo.batching == Batching::PerFrame) {
    glEnd();
  }

  // Frame-end work
  colorClock += kColorClockStep;
  glutSwapBuffers();
  glutPostRedisplay();  // draw again as soon as GLUT can: no frame-rate limit of our own
}

}  // namespace

int runDemo(int argc, char** argv, const Demo& program) {
  demo = program;
  runningPool = demo.pool;
  if (demo.walk == nullptr) {
    demo.walk = walkByIndex;
  }

  glutInit(&argc, argv);  // GLUT takes the options it knows; the program reads none
  glutInitWindowSize(kWindowWidth, kWindowHeight);
  glutInitWindowPosition(kWindowX, kWindowY);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutCreateWindow(kWindowTitle);

  initRenderState(demo.renderState);
  for (int i = 0; i < demo.particleCount; ++i) {
    demo.spawnParticle(i);  // every spawn here sees colorClock = 0
  }

  glutReshapeFunc(reshape);
  glutDisplayFunc(display);
  glutMainLoop();
  return 0;
}
