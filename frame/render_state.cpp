// Render states A, B and C, and the projections P45, P90 and P160.
#include "frame/render_state.h"

#include <GL/glu.h>

namespace {

constexpr GLfloat kAlphaReferenceAB = 0.7f;  // alpha test passes fragments above this (A, B)
constexpr GLfloat kAlphaReferenceC = 0.5f;   // the same for render state C
constexpr GLdouble kNearPlane = 0.01;        // distance of the near clipping plane, all variants

// Texture parameters of the bound texture object: bilinear, repeating.
void setTextureParameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

}  // namespace

void initRenderState(RenderState variant) {
  const bool blended = variant != RenderState::B;

  glClearColor(0, 0, 0, 0);  // cleared to black
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);

  glBlendFunc(GL_SRC_ALPHA, GL_ONE);  // additive: overlapping particles add up towards white
  if (blended) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }

  glAlphaFunc(GL_GREATER, variant == RenderState::C ? kAlphaReferenceC : kAlphaReferenceAB);
  if (blended) {
    glEnable(GL_ALPHA_TEST);
  } else {
    glDisable(GL_ALPHA_TEST);
  }

  glShadeModel(GL_SMOOTH);

  if (variant == RenderState::C) {
    // Lighting is never enabled, so this has no visible effect; A and B make it every frame.
    glColorMaterial(GL_FRONT_AND_BACK, GL_SPECULAR);
    return;
  }

  glEnable(GL_TEXTURE_2D);
  setTextureParameters();  // on the default texture object: nothing is bound yet
  glHint(GL_FOG_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
}

void applyProjection(const Projection& projection, int width, int height) {
  const int aspectHeight = height == 0 ? 1 : height;

  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(projection.fieldOfViewDeg, static_cast<double>(width) / static_cast<double>(aspectHeight), kNearPlane,
                 projection.farPlane);
  glMatrixMode(GL_MODELVIEW);
}
