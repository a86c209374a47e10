// The modelview and projection stacks and GL's and GLU's matrix calls, computed in float as GL
// 1.1 computes them. A change to the current matrix draws what was batched under the old one.
#include <GL/glu.h>

#include <cmath>

#include "portable-gl/layer.h"

namespace portableGl {
namespace {

MatrixStack& currentStack() { return layer.matrixMode == GL_PROJECTION ? layer.projection : layer.modelView; }

// Makes `m` the current matrix; what is batched was given under the old one.
void replaceCurrent(const Matrix& m) {
  if (refusedInsideBegin()) {
    return;
  }
  drawBatch();
  currentStack().top() = m;
  ++layer.matricesVersion;
}

// Multiplies the current matrix by `m` on the right, as every GL matrix call does.
void multiplyCurrent(const Matrix& m) {
  if (refusedInsideBegin()) {
    return;
  }
  replaceCurrent(currentStack().top() * m);
}

template <typename Number>
Matrix matrixFrom(const Number* m) {
  Matrix matrix;
  for (int i = 0; i < 16; ++i) {
    matrix.m[i] = static_cast<GLfloat>(m[i]);
  }
  return matrix;
}

void translate(GLfloat x, GLfloat y, GLfloat z) {
  Matrix translation;
  translation.m[12] = x;
  translation.m[13] = y;
  translation.m[14] = z;
  multiplyCurrent(translation);
}

void scale(GLfloat x, GLfloat y, GLfloat z) {
  Matrix scaling;
  scaling.m[0] = x;
  scaling.m[5] = y;
  scaling.m[10] = z;
  multiplyCurrent(scaling);
}

void rotate(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  // GL's rotation by the angle about the axis (x, y, z), normalised first. About a coordinate
  // axis the entries that are 0 or 1 are set so, not computed as (1 - c) + c and the like.
  const GLfloat s = std::sin(static_cast<GLfloat>(angle * kRadiansPerDegree));
  const GLfloat c = std::cos(static_cast<GLfloat>(angle * kRadiansPerDegree));
  Matrix rotation;
  GLfloat* m = rotation.m;  // column-major: m[column * 4 + row]
  if (x == 0 && y == 0 && z != 0) {
    const GLfloat sz = z < 0 ? -s : s;
    m[0] = c, m[4] = -sz;
    m[1] = sz, m[5] = c;
  } else if (x == 0 && y != 0 && z == 0) {
    const GLfloat sy = y < 0 ? -s : s;
    m[0] = c, m[8] = sy;
    m[2] = -sy, m[10] = c;
  } else if (x != 0 && y == 0 && z == 0) {
    const GLfloat sx = x < 0 ? -s : s;
    m[5] = c, m[9] = -sx;
    m[6] = sx, m[10] = c;
  } else {
    const GLfloat length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) {
      return;  // no axis: GL leaves the result undefined, and nothing turns
    }
    x /= length, y /= length, z /= length;
    const GLfloat d = 1 - c;
    m[0] = d * (x * x) + c, m[4] = d * (x * y) - z * s, m[8] = d * (z * x) + y * s;
    m[1] = d * (x * y) + z * s, m[5] = d * (y * y) + c, m[9] = d * (y * z) - x * s;
    m[2] = d * (z * x) - y * s, m[6] = d * (y * z) + x * s, m[10] = d * (z * z) + c;
  }
  multiplyCurrent(rotation);
}

// GL's parallel projection of the box from (left, bottom, -near) to (right, top, -far), in float.
void ortho(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear, GLfloat zFar) {
  if (left == right || bottom == top || zNear == zFar) {
    setError(GL_INVALID_VALUE);
    return;
  }
  Matrix m;
  m.m[0] = 2 / (right - left);
  m.m[5] = 2 / (top - bottom);
  m.m[10] = -2 / (zFar - zNear);
  m.m[12] = -(right + left) / (right - left);
  m.m[13] = -(top + bottom) / (top - bottom);
  m.m[14] = -(zFar + zNear) / (zFar - zNear);
  multiplyCurrent(m);
}

}  // namespace
}  // namespace portableGl

using namespace portableGl;

void glMatrixMode(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (mode != GL_MODELVIEW && mode != GL_PROJECTION) {
    setError(GL_INVALID_ENUM);  // no texture matrix here
    return;
  }
  layer.matrixMode = mode;
}

void glLoadIdentity() { replaceCurrent(Matrix{}); }
void glLoadMatrixf(const GLfloat* m) { replaceCurrent(matrixFrom(m)); }
void glLoadMatrixd(const GLdouble* m) { replaceCurrent(matrixFrom(m)); }
void glMultMatrixf(const GLfloat* m) { multiplyCurrent(matrixFrom(m)); }
void glMultMatrixd(const GLdouble* m) { multiplyCurrent(matrixFrom(m)); }

void glPushMatrix() {
  if (refusedInsideBegin()) {
    return;
  }
  MatrixStack& stack = currentStack();
  if (stack.depth == kMaxStackDepth) {
    setError(GL_STACK_OVERFLOW);
    return;
  }
  stack.matrices[stack.depth] = stack.top();  // the current matrix is unchanged
  ++stack.depth;
}

void glPopMatrix() {
  if (refusedInsideBegin()) {
    return;
  }
  MatrixStack& stack = currentStack();
  if (stack.depth == 1) {
    setError(GL_STACK_UNDERFLOW);
    return;
  }
  drawBatch();
  const Matrix popped = stack.top();
  --stack.depth;
  if constexpr (kFaultPopMatrixOff) {
    stack.top() = popped;
  }
  ++layer.matricesVersion;
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { translate(x, y, z); }
void glTranslated(GLdouble x, GLdouble y, GLdouble z) { translate(f(x), f(y), f(z)); }
void glScalef(GLfloat x, GLfloat y, GLfloat z) { scale(x, y, z); }
void glScaled(GLdouble x, GLdouble y, GLdouble z) { scale(f(x), f(y), f(z)); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { rotate(angle, x, y, z); }
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) { rotate(f(angle), f(x), f(y), f(z)); }

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  if (refusedInsideBegin()) {
    return;
  }
  ortho(f(left), f(right), f(bottom), f(top), f(zNear), f(zFar));
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
  if (refusedInsideBegin()) {
    return;
  }
  // GL's perspective projection of the frustum whose near face runs from (left, bottom) to
  // (right, top) at -zNear, computed in float.
  const GLfloat l = f(left), r = f(right), b = f(bottom), t = f(top), n = f(zNear), fa = f(zFar);
  if (n <= 0 || fa <= 0 || l == r || b == t || n == fa) {
    setError(GL_INVALID_VALUE);
    return;
  }
  Matrix m;
  m.m[0] = 2 * n / (r - l);
  m.m[5] = 2 * n / (t - b);
  m.m[8] = (r + l) / (r - l);
  m.m[9] = (t + b) / (t - b);
  m.m[10] = -(fa + n) / (fa - n);
  m.m[11] = -1;
  m.m[14] = -(2 * fa * n) / (fa - n);
  m.m[15] = 0;
  multiplyCurrent(m);
}

void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
  glOrtho(left, right, bottom, top, -1, 1);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  // GLU's matrix: f = cot(fovy / 2) over the aspect and f, and the depth rows that map zNear
  // and zFar to -1 and 1. Left unchanged where it is not defined, as GLU does.
  if constexpr (kFaultNearPlane) {
    zNear *= kFaultNearPlaneFactor;
  }
  const double half = fovy / 2 * kRadiansPerDegree;
  const double sine = std::sin(half);
  const double depth = zFar - zNear;
  if (depth == 0 || sine == 0 || aspect == 0) {
    return;
  }
  const double cot = std::cos(half) / sine;
  Matrix perspective;  // computed in double, as GLU does, and rounded to float
  GLfloat* m = perspective.m;
  m[0] = f(cot / aspect);
  m[5] = f(cot);
  m[10] = f(-(zFar + zNear) / depth);
  m[11] = -1;
  m[14] = f(-2 * zNear * zFar / depth);
  m[15] = 0;
  multiplyCurrent(perspective);
}

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ,
               GLdouble upX, GLdouble upY, GLdouble upZ) {
  // GLU's view: forward f from the eye to the centre, side s = f x up, and u = s x f, each
  // normalised, in float; then the eye moved to the origin. Unchanged where f or s is nothing.
  GLfloat forward[3] = {f(centerX - eyeX), f(centerY - eyeY), f(centerZ - eyeZ)};
  const GLfloat up[3] = {f(upX), f(upY), f(upZ)};
  auto normalise = [](GLfloat* v) {
    const GLfloat length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0) {
      v[0] /= length, v[1] /= length, v[2] /= length;
    }
    return length != 0;
  };
  auto cross = [](const GLfloat* a, const GLfloat* b, GLfloat* c) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
  };
  if (refusedInsideBegin() || !normalise(forward)) {
    return;
  }
  GLfloat side[3];
  cross(forward, up, side);
  if (!normalise(side)) {
    return;
  }
  GLfloat upward[3];
  cross(side, forward, upward);
  Matrix view;
  GLfloat* m = view.m;  // rows s, u, -f
  m[0] = side[0], m[4] = side[1], m[8] = side[2];
  m[1] = upward[0], m[5] = upward[1], m[9] = upward[2];
  m[2] = -forward[0], m[6] = -forward[1], m[10] = -forward[2];
  multiplyCurrent(view);
  glTranslated(-eyeX, -eyeY, -eyeZ);
}
