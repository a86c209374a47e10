// The table of conformance scenes: each sets the state of one GL 1.1 feature and draws a small
// picture of it in immediate mode, the programs' calls first, then those a learner reaches for.
#include "tests/conformance/scenes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace conformance {
namespace {

// ---------------------------------------------------------------------------------------------
// Helpers shared by the scenes

constexpr double kHalfWidth = kSceneWidth / 2.0;                     // pixels from the centre to the left or right edge
constexpr double kHalfHeight = kSceneHeight / 2.0;                   // pixels from the centre to the top or bottom edge
constexpr float kInfinity = std::numeric_limits<float>::infinity();  // a corner thrown to infinity
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();  // a corner that is not a number
constexpr GLfloat kAlphaReferenceLow = 0.5f;                            // the alpha reference of render state C
constexpr GLfloat kAlphaReferenceHigh = 0.7f;                           // the alpha reference of render states A and B
constexpr double kFieldOfViewDeg = 45.0;      // vertical field of view of the perspective scenes, degrees
constexpr double kNearPlane = 0.01;           // the programs' near plane, units in front of the eye
constexpr double kFarPlane = 100.0;           // far plane of the perspective scenes, units
constexpr double kWideFieldOfViewDeg = 90.0;  // the programs' wider view, degrees
constexpr double kWideFarPlane = 250.0;       // far plane that goes with it, units
constexpr double kSceneDistance = 50.0;       // the programs' scene lies this far in front of the eye, units

// Both matrices the identity: x and y are then normalised device coordinates.
void flatMatrices() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The programs' projection (45 degrees, near 0.01, far 100) with the eye at the origin.
void perspectiveMatrices() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFieldOfViewDeg, static_cast<double>(kSceneWidth) / kSceneHeight, kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// A vertex at window pixel coordinates (x, y) from the lower left corner, under flatMatrices.
// Pixel centres lie at n + 0.5; the scenes keep their vertices off centres and edges, so no
// rasterisation rule for exact ties decides a pixel.
void vertexAt(double x, double y) {
  glVertex3f(static_cast<float>(x / kHalfWidth - 1.0), static_cast<float>(y / kHalfHeight - 1.0), 0.0f);
}

// An axis-aligned rectangle as one quad, counter-clockwise from its lower left corner, with
// texture coordinates running from (s0, t0) to (s1, t1); inside a glBegin(GL_QUADS).
void texturedRectangle(double x0, double y0, double x1, double y1, float s0, float t0, float s1, float t1) {
  glTexCoord2f(s0, t0);
  vertexAt(x0, y0);
  glTexCoord2f(s1, t0);
  vertexAt(x1, y0);
  glTexCoord2f(s1, t1);
  vertexAt(x1, y1);
  glTexCoord2f(s0, t1);
  vertexAt(x0, y1);
}

// The state every scene starts from: black clear, depth test with GL_LEQUAL, smooth shading,
// no blending, no alpha test, no texturing; the blend and alpha functions of render state A.
void plainState() {
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDisable(GL_BLEND);
  glAlphaFunc(GL_GREATER, kAlphaReferenceHigh);
  glDisable(GL_ALPHA_TEST);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_TEXTURE_2D);
}

// Texture parameters as the programs and the loader set them, with the filter given.
void textureParameters(GLint filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// A new texture object holding `pixels` (tightly packed rows, bottom row first), as the loader
// makes one; min filter left at GL 1.1's default (mipmapped) when `complete` is false.
GLuint makeTexture(GLenum format, int width, int height, const unsigned char* pixels, GLint filter,
                   bool complete = true) {
  GLuint name = 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  if (complete) {
    textureParameters(filter);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  }
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  return name;
}

// 2 x 4 RGB texels: 6 bytes a row, so a wrong unpack alignment shears the image.
constexpr int kRgbWidth = 2;  // texels
constexpr int kRgbHeight = 4;
constexpr unsigned char kRgbTexels[kRgbWidth * kRgbHeight * 3] = {
    255, 0,   0,   0,   255, 0,    // bottom row: red, green
    0,   0,   255, 255, 255, 255,  // blue, white
    255, 255, 0,   40,  40,  40,   // yellow, dark grey
    0,   255, 255, 255, 0,   255,  // top row: cyan, magenta
};

// 8 x 1 RGBA texels whose alphas sit just either side of both alpha references:
// 127/255 < 0.5 < 128/255 and 178/255 < 0.7 < 179/255.
constexpr int kAlphaRampWidth = 8;  // texels
constexpr unsigned char kAlphaRampTexels[kAlphaRampWidth * 4] = {
    255, 0,   0,   0,   255, 128, 0,   100,  //
    255, 255, 0,   127, 0,   255, 0,   128,  //
    0,   255, 255, 129, 0,   0,   255, 178,  //
    128, 0,   255, 179, 255, 255, 255, 255,  //
};

// 4 x 4 RGBA texels: colour from the position, alpha rising from 0 to 1 along s.
constexpr int kRgbaSide = 4;  // texels
constexpr unsigned char kRgbaTexels[kRgbaSide * kRgbaSide * 4] = {
    255, 64, 64,  0, 255, 128, 64,  85, 255, 192, 64,  170, 255, 255, 64,  255,  //
    192, 64, 128, 0, 192, 128, 128, 85, 192, 192, 128, 170, 192, 255, 128, 255,  //
    128, 64, 192, 0, 128, 128, 192, 85, 128, 192, 192, 170, 128, 255, 192, 255,  //
    64,  64, 255, 0, 64,  128, 255, 85, 64,  192, 255, 170, 64,  255, 255, 255,  //
};

// 2 x 2 RGB texels of a middle grey and its neighbours, for colours above 1 to brighten.
constexpr int kGreySide = 2;  // texels
constexpr unsigned char kGreyTexels[kGreySide * kGreySide * 3] = {
    100, 100, 100, 60, 100, 140,  //
    140, 100, 60,  80, 80,  80,   //
};

GLuint rgbTexture = 0;         // kRgbTexels, bilinear
GLuint rgbaTexture = 0;        // kRgbaTexels, bilinear
GLuint alphaNearest = 0;       // kAlphaRampTexels, nearest texel
GLuint alphaLinear = 0;        // kAlphaRampTexels, bilinear
GLuint greyTexture = 0;        // kGreyTexels, bilinear
GLuint imageless = 0;          // a generated name that never gets an image
GLuint mipmapIncomplete = 0;   // kRgbTexels under the default, mipmapped min filter: incomplete
GLuint nearestRgbTexture = 0;  // kRgbTexels, nearest texel

// ---------------------------------------------------------------------------------------------
// Primitives

void drawPoints() {
  flatMatrices();
  glBegin(GL_POINTS);  // one primitive for the whole grid, as the cone fountains draw
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 12; ++column) {
      glColor3f(static_cast<float>(column) / 11.0f, static_cast<float>(row) / 11.0f, 0.6f);
      vertexAt(20.3 + 22.0 * column + 0.07 * row, 20.6 + 22.0 * row + 0.11 * column);
    }
  }
  glEnd();
  for (int i = 0; i < 40; ++i) {  // one primitive per point, as particles01 draws
    glBegin(GL_POINTS);
    glColor3f(1.0f, 1.0f - static_cast<float>(i) / 40.0f, 1.0f);
    vertexAt(10.2 + 7.0 * i, 290.4 - 0.5 * i);
    glEnd();
  }
}

void drawLines() {
  flatMatrices();
  const double dx[] = {1.0, 0.9, 0.6, 0.25, 0.05, -0.2, -0.5, -0.85};  // directions of the star's rays
  const double dy[] = {0.03, 0.4, 0.8, 0.95, 1.0, 0.98, 0.85, 0.5};
  glBegin(GL_LINES);
  for (int i = 0; i < 24; ++i) {  // a star of every slope, white at the centre
    const double sign = i < 8 ? 1.0 : (i < 16 ? -1.0 : 0.5);
    glColor3f(1, 1, 1);
    vertexAt(150.2, 150.3);
    glColor3f(static_cast<float>(i % 3) / 2.0f, static_cast<float>(i % 5) / 4.0f, static_cast<float>(i % 2));
    vertexAt(150.2 + 120.0 * sign * dx[i % 8], 150.3 + 120.0 * sign * dy[i % 8]);
  }
  glColor3f(1, 0.5f, 0);  // a horizontal and a vertical line along the border
  vertexAt(5.3, 8.2);
  vertexAt(294.6, 8.2);
  vertexAt(8.2, 5.3);
  vertexAt(8.2, 294.6);
  glEnd();
}

void drawLineLoop() {
  flatMatrices();
  const double pentagon[][2] = {{150.3, 280.2}, {274.1, 190.4}, {226.6, 40.7}, {73.4, 40.7}, {25.9, 190.4}};
  glBegin(GL_LINE_LOOP);  // the closing edge runs from the last corner back to the first
  for (int i = 0; i < 5; ++i) {
    glColor3f(i == 0 ? 1.0f : 0.2f, static_cast<float>(i) / 4.0f, i == 4 ? 1.0f : 0.3f);
    vertexAt(pentagon[i][0], pentagon[i][1]);
  }
  glEnd();
  glBegin(GL_LINE_LOOP);  // three corners: a closed triangle
  glColor3f(0, 1, 0);
  vertexAt(110.4, 100.2);
  glColor3f(0, 0, 1);
  vertexAt(190.7, 110.6);
  glColor3f(1, 0, 0);
  vertexAt(150.1, 200.3);
  glEnd();
  glBegin(GL_LINE_LOOP);  // two corners: the segment drawn there and back
  glColor3f(1, 1, 0);
  vertexAt(60.3, 260.2);
  vertexAt(120.6, 275.7);
  glEnd();
}

void drawTriangles() {
  flatMatrices();
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0);  // a large smooth one
  vertexAt(20.3, 30.2);
  glColor3f(0, 1, 0);
  vertexAt(180.6, 40.7);
  glColor3f(0, 0, 1);
  vertexAt(60.1, 200.4);
  glColor3f(1, 1, 0);  // two sharing an edge: no gap, no overlap along it
  vertexAt(200.2, 60.3);
  vertexAt(280.7, 80.1);
  glColor3f(0, 1, 1);
  vertexAt(230.4, 180.6);
  vertexAt(200.2, 60.3);
  glColor3f(1, 0, 1);
  vertexAt(180.9, 150.2);
  glEnd();
  glBegin(GL_TRIANGLES);  // a sliver, and one of zero area that draws nothing
  glColor3f(1, 1, 1);
  vertexAt(20.2, 260.3);
  vertexAt(280.6, 270.1);
  vertexAt(20.7, 262.9);
  vertexAt(40.1, 230.2);
  vertexAt(100.1, 230.2);
  vertexAt(160.1, 230.2);
  glEnd();
}

void drawQuads() {
  flatMatrices();
  glBegin(GL_QUADS);  // several quads in one primitive
  glColor3f(1, 0, 0);
  vertexAt(20.3, 20.2);
  glColor3f(0, 1, 0);
  vertexAt(120.6, 20.2);
  glColor3f(0, 0, 1);
  vertexAt(120.6, 120.7);
  glColor3f(1, 1, 1);
  vertexAt(20.3, 120.7);
  glColor3f(1, 0.5f, 0);  // a turned one
  vertexAt(210.2, 15.3);
  vertexAt(285.4, 70.6);
  glColor3f(0, 0.5f, 1);
  vertexAt(230.1, 145.9);
  vertexAt(155.3, 90.4);
  glEnd();
  glBegin(GL_QUADS);  // one quad per primitive, as the textured squares draw
  glColor3f(0.5f, 1, 0.5f);
  vertexAt(40.2, 170.3);
  vertexAt(140.7, 180.1);
  glColor3f(0.2f, 0.2f, 0.8f);
  vertexAt(130.4, 270.6);
  vertexAt(30.9, 260.2);
  glEnd();
  glBegin(GL_QUADS);  // a thin bar, like particles18's
  glColor3f(1, 1, 0);
  vertexAt(170.3, 200.2);
  vertexAt(290.6, 270.4);
  vertexAt(289.1, 272.8);
  vertexAt(168.8, 202.6);
  glEnd();
}

// Quads whose picture depends on the diagonal they are split along: opposite corners of one
// colour, and a dart (one corner inside the other three), which only one diagonal draws as a dart.
void drawQuadCornerOrder() {
  flatMatrices();
  glBegin(GL_QUADS);
  glColor3f(1, 0, 0);
  vertexAt(15.3, 15.2);
  glColor3f(0, 0, 0);
  vertexAt(140.6, 15.2);
  glColor3f(1, 0, 0);
  vertexAt(140.6, 140.7);
  glColor3f(0, 0, 0);
  vertexAt(15.3, 140.7);
  glColor3f(0, 0, 0);  // the same square starting one corner later
  vertexAt(160.3, 15.2);
  glColor3f(0, 1, 0);
  vertexAt(285.6, 15.2);
  glColor3f(0, 0, 0);
  vertexAt(285.6, 140.7);
  glColor3f(0, 1, 0);
  vertexAt(160.3, 140.7);
  glColor3f(1, 1, 0);  // a dart with its reflex corner third
  vertexAt(20.2, 160.3);
  glColor3f(0, 1, 1);
  vertexAt(140.7, 170.1);
  glColor3f(1, 0, 1);
  vertexAt(60.4, 200.6);
  glColor3f(1, 1, 1);
  vertexAt(30.1, 285.2);
  glColor3f(0, 0, 1);  // a dart with its reflex corner second
  vertexAt(160.3, 160.4);
  glColor3f(1, 1, 1);
  vertexAt(210.2, 210.7);
  glColor3f(1, 0, 0);
  vertexAt(285.6, 170.3);
  glColor3f(0, 1, 0);
  vertexAt(200.4, 285.1);
  glEnd();
}

// ---------------------------------------------------------------------------------------------
// Fragment operations

void setUpBlending(bool blended) {
  plainState();
  glDisable(GL_DEPTH_TEST);  // overlapping shapes at one depth: only the blending decides
  if (blended) {
    glEnable(GL_BLEND);
  }
  rgbaTexture = makeTexture(GL_RGBA, kRgbaSide, kRgbaSide, kRgbaTexels, GL_LINEAR);
}
void setUpBlendOn() { setUpBlending(true); }
void setUpBlendOff() { setUpBlending(false); }

// Three overlapping triangles adding up to white, a twice-drawn square going past 1, and
// translucent texels over a grey square.
void drawOverlaps() {
  flatMatrices();
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLES);
  const float colours[3][3] = {{0.8f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.1f}, {0.1f, 0.1f, 0.8f}};
  const double corners[3][2] = {{30.2, 160.3}, {130.7, 170.1}, {80.4, 290.6}};
  for (int i = 0; i < 3; ++i) {
    glColor3f(colours[i][0], colours[i][1], colours[i][2]);
    for (const auto& corner : corners) {
      vertexAt(corner[0] + 40.3 * i, corner[1] - 30.2 * (i % 2));
    }
  }
  glEnd();
  for (int i = 0; i < 2; ++i) {
    glBegin(GL_QUADS);
    glColor3f(0.6f, 0.4f, 0.2f);
    texturedRectangle(200.3, 180.2, 280.7, 280.6, 0, 0, 1, 1);
    glEnd();
  }
  glBegin(GL_QUADS);
  glColor3f(0.3f, 0.3f, 0.3f);
  texturedRectangle(30.2, 30.3, 160.6, 130.7, 0, 0, 1, 1);
  glEnd();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, rgbaTexture);
  glBegin(GL_QUADS);
  glColor3f(1, 1, 1);
  texturedRectangle(90.4, 15.1, 280.3, 150.8, 0, 0, 1, 1);
  glEnd();
}

void setUpAlphaTest(GLfloat reference) {
  plainState();
  glAlphaFunc(GL_GREATER, reference);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  alphaNearest = makeTexture(GL_RGBA, kAlphaRampWidth, 1, kAlphaRampTexels, GL_NEAREST);
  alphaLinear = makeTexture(GL_RGBA, kAlphaRampWidth, 1, kAlphaRampTexels, GL_LINEAR);
}
void setUpAlphaTestLow() { setUpAlphaTest(kAlphaReferenceLow); }
void setUpAlphaTestHigh() { setUpAlphaTest(kAlphaReferenceHigh); }

// Bands of texels with alphas either side of the reference, nearest and bilinear, the bilinear
// band showing where the interpolated alpha crosses the reference.
void drawAlphaBands() {
  flatMatrices();
  glBindTexture(GL_TEXTURE_2D, alphaNearest);
  glBegin(GL_QUADS);
  glColor3f(1, 1, 1);
  texturedRectangle(10.3, 200.2, 290.6, 290.7, 0, 0, 1, 1);
  glColor3f(0.5f, 1, 1);  // the modulated colour keeps the texel's alpha
  texturedRectangle(10.3, 110.2, 290.6, 190.7, 1, 0, 0, 1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, alphaLinear);
  glBegin(GL_QUADS);
  glColor3f(1, 1, 1);
  texturedRectangle(10.3, 20.2, 290.6, 100.7, 0, 0, 1, 1);
  glEnd();
}

// Perspective, depth test GL_LEQUAL: a tilted square through a flat one (the line where they
// meet comes from interpolated depth), a near square hiding a far one drawn after it, and the
// same square drawn twice at one depth, where GL_LEQUAL lets the second colour through and
// GL_LESS keeps the first.
void drawDepth() {
  perspectiveMatrices();
  glTranslated(0, 0, -4);
  glBegin(GL_QUADS);
  glColor3f(0.2f, 0.4f, 1.0f);  // flat, at depth 4
  glVertex3f(-1.5f, 0.1f, 0);
  glVertex3f(0.3f, 0.1f, 0);
  glVertex3f(0.3f, 1.5f, 0);
  glVertex3f(-1.5f, 1.5f, 0);
  glColor3f(1.0f, 0.6f, 0.1f);  // tilted from 1 unit behind to 1 unit in front of it
  glVertex3f(-1.4f, 0.3f, -1.0f);
  glVertex3f(0.2f, 0.3f, 1.0f);
  glVertex3f(0.2f, 1.3f, 1.0f);
  glVertex3f(-1.4f, 1.3f, -1.0f);
  glColor3f(0.1f, 1.0f, 0.3f);  // near, drawn first
  glVertex3f(0.4f, 0.2f, 0.5f);
  glVertex3f(1.2f, 0.2f, 0.5f);
  glVertex3f(1.2f, 1.0f, 0.5f);
  glVertex3f(0.4f, 1.0f, 0.5f);
  glColor3f(1.0f, 0.1f, 0.1f);  // far, drawn after it, larger
  glVertex3f(0.6f, 0.5f, -0.5f);
  glVertex3f(1.6f, 0.5f, -0.5f);
  glVertex3f(1.6f, 1.5f, -0.5f);
  glVertex3f(0.6f, 1.5f, -0.5f);
  glEnd();
  const GLenum functions[] = {GL_LEQUAL, GL_LESS};
  for (int i = 0; i < 2; ++i) {
    const float left = -1.4f + 1.5f * static_cast<float>(i);
    glDepthFunc(functions[i]);
    for (int pass = 0; pass < 2; ++pass) {
      glBegin(GL_TRIANGLES);
      glColor3f(pass == 0 ? 1.0f : 0.0f, 1.0f, pass == 0 ? 0.0f : 1.0f);  // yellow, then cyan
      glVertex3f(left, -1.4f, 0);
      glVertex3f(left + 1.2f, -1.3f, 0);
      glVertex3f(left + 0.5f, -0.2f, 0);
      glEnd();
    }
  }
  glDepthFunc(GL_LEQUAL);
}

// ---------------------------------------------------------------------------------------------
// Texturing

void setUpTextureRgb() {
  plainState();
  glEnable(GL_TEXTURE_2D);
  rgbTexture = makeTexture(GL_RGB, kRgbWidth, kRgbHeight, kRgbTexels, GL_LINEAR);
}

// Bilinear RGB texels repeated twice, modulated by white and by a colour, and magnified.
void drawTextureRgb() {
  flatMatrices();
  glBindTexture(GL_TEXTURE_2D, rgbTexture);
  glBegin(GL_QUADS);
  glColor3f(1, 1, 1);
  texturedRectangle(10.3, 150.2, 140.6, 290.7, 0, 0, 2, 2);
  glColor3f(1, 0.5f, 0.25f);
  texturedRectangle(160.3, 150.2, 290.6, 290.7, 0, 0, 2, 2);
  glColor3f(1, 1, 1);
  texturedRectangle(10.3, 10.2, 290.6, 140.7, 0.1f, 0.2f, 0.9f, 0.8f);
  glEnd();
}

// Render state A, as the textured programs have it: blending, alpha test at 0.7, texturing.
void setUpRenderStateA() {
  plainState();
  glEnable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  textureParameters(GL_LINEAR);  // on the default texture object, as initRenderState does
}

void setUpTextureRgba() {
  setUpRenderStateA();
  rgbaTexture = makeTexture(GL_RGBA, kRgbaSide, kRgbaSide, kRgbaTexels, GL_LINEAR);
}

// RGBA texels under render state A over an untextured background: texels with alpha at or
// below 0.7 are discarded, the rest added in by their alpha.
void drawTextureRgba() {
  flatMatrices();
  glBindTexture(GL_TEXTURE_2D, 0);  // no image: the background keeps its colour
  glBegin(GL_QUADS);
  glColor3f(0.2f, 0.1f, 0.4f);
  texturedRectangle(60.4, 60.2, 240.3, 240.6, 0, 0, 1, 1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, rgbaTexture);
  glBegin(GL_QUADS);
  glColor3f(1, 1, 1);
  texturedRectangle(10.3, 10.2, 200.6, 200.7, 0, 0, 1, 1);
  glColor3f(0.5f, 1, 0.8f);
  texturedRectangle(120.3, 120.2, 290.6, 290.7, 0.5f, 0.25f, 2.0f, 1.5f);
  glEnd();
}

void setUpTextureEmpty() {
  setUpRenderStateA();
  glGenTextures(1, &imageless);
}

// Texturing enabled and a texture bound that has no image, as the textured programs draw:
// every fragment keeps its vertex colour.
void drawTextureEmpty() {
  flatMatrices();
  glBindTexture(GL_TEXTURE_2D, 0);  // the default object, parameters set but no image
  glBegin(GL_QUADS);
  glColor3f(1, 0.5f, 0.2f);
  texturedRectangle(10.3, 160.2, 140.6, 290.7, 0, 0, 1, 1);
  glColor3f(0.2f, 0.5f, 1);
  texturedRectangle(160.3, 160.2, 290.6, 290.7, 0.3f, 0.1f, 0.7f, 0.9f);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, imageless);  // a generated name that never got an image
  glBegin(GL_QUADS);
  glColor3f(0.6f, 1, 0.4f);
  texturedRectangle(10.3, 10.2, 290.6, 140.7, 0, 0, 1, 1);
  glEnd();
}

void setUpTextureIncomplete() {
  plainState();
  glEnable(GL_TEXTURE_2D);
  mipmapIncomplete = makeTexture(GL_RGB, kRgbWidth, kRgbHeight, kRgbTexels, GL_LINEAR, false);
  rgbTexture = makeTexture(GL_RGB, kRgbWidth, kRgbHeight, kRgbTexels, GL_LINEAR);
}

// A texture with an image but a mipmapped min filter and only the first level is incomplete,
// so it leaves texturing off; beside it the same image under a linear filter, textured.
void drawTextureIncomplete() {
  flatMatrices();
  glBindTexture(GL_TEXTURE_2D, mipmapIncomplete);
  glBegin(GL_QUADS);
  glColor3f(0.9f, 0.7f, 0.3f);
  texturedRectangle(10.3, 10.2, 140.6, 290.7, 0, 0, 1, 1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, rgbTexture);
  glBegin(GL_QUADS);
  glColor3f(0.9f, 0.7f, 0.3f);
  texturedRectangle(160.3, 10.2, 290.6, 290.7, 0, 0, 1, 1);
  glEnd();
}

void setUpInitialState() {
  plainState();
  nearestRgbTexture = makeTexture(GL_RGB, kRgbWidth, kRgbHeight, kRgbTexels, GL_NEAREST);
}

// Drawn before any glColor or glTexCoord call: the current colour is white and the current
// texture coordinate (0, 0), so the textured square shows the first texel, red, everywhere.
void drawInitialState() {
  flatMatrices();
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLES);
  vertexAt(20.3, 160.2);
  vertexAt(280.6, 170.4);
  vertexAt(150.1, 290.7);
  glEnd();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, nearestRgbTexture);
  glBegin(GL_QUADS);
  vertexAt(40.2, 20.3);
  vertexAt(260.7, 20.3);
  vertexAt(260.7, 140.6);
  vertexAt(40.2, 140.6);
  glEnd();
}

// ---------------------------------------------------------------------------------------------
// Colour, clipping, transforms and non-finite input

void setUpColourAboveOne() {
  plainState();
  greyTexture = makeTexture(GL_RGB, kGreySide, kGreySide, kGreyTexels, GL_LINEAR);
}

// Vertex colours beyond [0, 1] are clamped before they are interpolated and before they
// modulate a texel: a gradient from clamped corners, a texture multiplied by at most 1.
void drawColourAboveOne() {
  flatMatrices();
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLES);
  glColor3f(3.0f, 0.0f, -1.0f);
  vertexAt(10.3, 150.2);
  glColor3f(-2.0f, 4.0f, 0.5f);
  vertexAt(200.6, 160.4);
  glColor3f(0.5f, -1.0f, 2.5f);
  vertexAt(60.1, 290.7);
  glEnd();
  glBegin(GL_LINES);
  glColor3f(5.0f, 1.5f, -3.0f);
  vertexAt(210.2, 160.3);
  glColor3f(-1.0f, 2.0f, 8.0f);
  vertexAt(290.7, 285.6);
  glEnd();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, greyTexture);
  glBegin(GL_QUADS);
  glColor3f(2.0f, 2.0f, 2.0f);
  texturedRectangle(10.3, 10.2, 140.6, 140.7, 0, 0, 1, 1);
  glColor3f(1.0f, 1.0f, 1.0f);
  texturedRectangle(160.3, 10.2, 290.6, 140.7, 0, 0, 1, 1);
  glEnd();
}

// Perspective with the programs' near plane of 0.01: a square in front of it (clipped away), a
// square just behind it (drawn), and a floor running through it, cut where the plane lies.
void drawNearPlane() {
  perspectiveMatrices();
  glBegin(GL_QUADS);
  glColor3f(1, 0, 0);  // 0.005 in front of the eye: entirely clipped
  glVertex3f(-0.0018f, -0.0002f, -0.005f);
  glVertex3f(-0.0002f, -0.0002f, -0.005f);
  glVertex3f(-0.0002f, 0.0018f, -0.005f);
  glVertex3f(-0.0018f, 0.0018f, -0.005f);
  glColor3f(0, 1, 0);  // 0.02 in front: drawn, the right half of the upper view
  glVertex3f(0.0007f, 0.0001f, -0.02f);
  glVertex3f(0.0075f, 0.0001f, -0.02f);
  glVertex3f(0.0075f, 0.0075f, -0.02f);
  glVertex3f(0.0007f, 0.0075f, -0.02f);
  glColor3f(0.2f, 0.4f, 1);  // a floor 0.002 below the eye from 0.004 to 0.05 away
  glVertex3f(-0.02f, -0.002f, -0.004f);
  glVertex3f(0.02f, -0.002f, -0.004f);
  glColor3f(1, 1, 0.3f);
  glVertex3f(0.02f, -0.002f, -0.05f);
  glVertex3f(-0.02f, -0.002f, -0.05f);
  glEnd();
}

// The programs' way of placing a scene: 90 degrees, 50 units away, turned as spin-and-tilt
// turns it after a few frames; lines and triangles through and around its origin.
void drawMatrices() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kWideFieldOfViewDeg, static_cast<double>(kSceneWidth) / kSceneHeight, kNearPlane, kWideFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0, 0, -kSceneDistance);
  glRotated(30.5, 0, 1, 0);
  glRotated(97.6, 1, 0, 1);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 6; ++i) {
    const float z = -20.0f + 8.0f * static_cast<float>(i);
    glColor3f(1.0f - 0.15f * static_cast<float>(i), 0.3f, 0.15f * static_cast<float>(i));
    glVertex3f(-30.0f, -25.0f, z);
    glVertex3f(25.0f, -20.0f, z + 3.0f);
    glColor3f(0.2f, 1.0f, 0.4f);
    glVertex3f(0.0f, 30.0f, z - 2.0f);
  }
  glEnd();
  glBegin(GL_LINES);
  for (int i = 0; i < 10; ++i) {
    glColor3f(1, 1, 1);
    glVertex3f(0, 0, 0);
    glColor3f(0.2f, 0.2f, 1);
    glVertex3f(40.0f * static_cast<float>(i % 3 - 1), 35.0f * static_cast<float>(i % 2), 8.0f * static_cast<float>(i));
  }
  glEnd();
}

void setUpNonFinite() {
  plainState();
  glEnable(GL_BLEND);  // render state C, as the quad jets draw
  glAlphaFunc(GL_GREATER, kAlphaReferenceLow);
  glEnable(GL_ALPHA_TEST);
}

// Quads and triangles with corners at infinity or not a number, as the quad jets can submit,
// between ordinary ones that must still be drawn unspoilt.
void drawNonFinite() {
  perspectiveMatrices();
  glTranslated(0, 0, -kSceneDistance);
  const float bad[] = {kInfinity, -kInfinity, kNotANumber};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    const float x = -18.0f + 9.0f * static_cast<float>(i);
    glColor3f(0.3f, 0.6f, 1.0f);  // an ordinary square
    glVertex3f(x, 8.0f, 0);
    glVertex3f(x + 7.0f, 8.0f, 0);
    glVertex3f(x + 7.0f, 15.0f, 0);
    glVertex3f(x, 15.0f, 0);
    if (i < 3) {  // and one with a corner that is not finite, in x, y or z by turn
      glColor3f(1.0f, 0.5f, 0.2f);
      glVertex3f(x, -4.0f, 0);
      glVertex3f(i == 0 ? bad[i] : x + 7.0f, i == 1 ? bad[i] : -4.0f, i == 2 ? bad[i] : 0.0f);
      glVertex3f(x + 7.0f, 3.0f, 0);
      glVertex3f(x, 3.0f, 0);
    }
  }
  glEnd();
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    const float x = -18.0f + 12.0f * static_cast<float>(i);
    glColor3f(0.8f, 0.2f, 0.8f);
    glVertex3f(x, -16.0f, 0);
    glVertex3f(x + 8.0f, -16.0f, 0);
    glVertex3f(x + 4.0f, i == 1 ? kInfinity : -9.0f, 0);
  }
  glEnd();
}

// ---------------------------------------------------------------------------------------------
// The rest of GL 1.1's primitives

// A colour that runs across the window, so that every way of splitting a shape into triangles
// gives it the same colours: the scenes below show where shapes lie, not how they are split.
void planarColour(double x, double y) {
  glColor3f(static_cast<float>(x / kSceneWidth), static_cast<float>(y / kSceneHeight), 0.8f);
}
void colouredVertexAt(double x, double y) {
  planarColour(x, y);
  vertexAt(x, y);
}

// An open zigzag and an open spiral: no line closes back to the first corner.
void drawLineStrip() {
  flatMatrices();
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < 9; ++i) {
    glColor3f(static_cast<float>(i) / 8.0f, 1.0f - static_cast<float>(i) / 8.0f, 0.4f);
    vertexAt(20.3 + 32.1 * i, i % 2 == 0 ? 230.2 : 280.6);
  }
  glEnd();
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < 40; ++i) {
    const double angle = 0.35 * i;
    const double radius = 10.3 + 2.6 * i;
    glColor3f(1.0f, static_cast<float>(i) / 40.0f, 0.2f);
    vertexAt(150.2 + radius * std::cos(angle), 110.4 + radius * std::sin(angle));
  }
  glEnd();
  glBegin(GL_LINE_STRIP);  // one vertex: nothing
  vertexAt(10.3, 10.2);
  glEnd();
}

void setUpCulled() {
  plainState();
  glEnable(GL_CULL_FACE);  // back faces culled: a triangle turned the wrong way is not drawn
}

// A triangle strip, a fan and a quad strip, all counter-clockwise, with back faces culled:
// only a strip whose every other triangle turns the same way as the first draws all of them.
void drawStripsAndFans() {
  flatMatrices();
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 10; ++i) {
    colouredVertexAt(15.3 + 29.1 * (i / 2), i % 2 == 0 ? 285.7 : 200.2);
  }
  glEnd();
  glBegin(GL_TRIANGLE_FAN);
  colouredVertexAt(80.3, 90.2);
  for (int i = 0; i <= 6; ++i) {
    const double angle = -1.2 + 0.55 * i;
    colouredVertexAt(80.3 + 65.4 * std::cos(angle), 90.2 + 65.4 * std::sin(angle));
  }
  glEnd();
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i < 8; ++i) {
    const double x = 170.2 + 17.3 * (i / 2);
    colouredVertexAt(x, i % 2 == 0 ? 170.6 - 6.2 * (i / 2) : 20.4 + 9.1 * (i / 2));
  }
  glEnd();
  glBegin(GL_QUAD_STRIP);  // a quad strip of three vertices: nothing
  colouredVertexAt(250.3, 60.2), colouredVertexAt(250.1, 20.7), colouredVertexAt(290.6, 60.4);
  glEnd();
}

// Convex polygons of three to eight corners, one turned clockwise (drawn: nothing is culled).
void drawPolygons() {
  flatMatrices();
  const double centres[][2] = {{55.3, 240.2}, {150.4, 240.6}, {245.7, 240.1},
                               {55.2, 80.3},  {150.6, 80.7},  {245.1, 80.2}};
  for (int p = 0; p < 6; ++p) {
    const int corners = 3 + p;
    const double turn = p == 4 ? -1.0 : 1.0;
    glBegin(GL_POLYGON);
    for (int i = 0; i < corners; ++i) {
      const double angle = turn * 6.2831853 * i / corners + 0.3;
      colouredVertexAt(centres[p][0] + 42.3 * std::cos(angle), centres[p][1] + 42.3 * std::sin(angle));
    }
    glEnd();
  }
}

// Under GL_FLAT every primitive takes one vertex's colour: a line its second, a triangle, a
// strip's or fan's triangle its third, a quad its fourth, a quad strip's quad its last, a
// polygon its first. Each vertex here has a colour of its own.
void drawFlatShading() {
  flatMatrices();
  glShadeModel(GL_FLAT);
  int n = 0;
  auto next = [&n](double x, double y) {
    ++n;
    glColor3f(static_cast<float>(n % 3) / 2.0f, static_cast<float>(n % 5) / 4.0f, static_cast<float>(n % 7) / 6.0f);
    vertexAt(x, y);
  };
  glBegin(GL_LINES);
  next(10.3, 285.2), next(90.6, 290.7), next(10.3, 275.2), next(90.6, 270.4);
  glEnd();
  glBegin(GL_LINE_STRIP);
  next(110.2, 285.3), next(150.7, 270.2), next(190.1, 288.6);
  glEnd();
  glBegin(GL_LINE_LOOP);
  next(210.3, 285.2), next(290.6, 287.3), next(250.2, 262.7);
  glEnd();
  glBegin(GL_TRIANGLES);
  next(10.2, 180.3), next(90.7, 185.1), next(40.3, 250.6);
  glEnd();
  glBegin(GL_TRIANGLE_STRIP);
  next(110.3, 180.2), next(110.6, 250.3), next(150.2, 180.7), next(150.4, 250.1), next(190.7, 180.6);
  glEnd();
  glBegin(GL_TRIANGLE_FAN);
  next(250.3, 215.2), next(290.2, 180.4), next(290.6, 250.3), next(210.4, 250.7), next(210.2, 180.1);
  glEnd();
  glBegin(GL_QUADS);
  next(10.3, 100.2), next(90.6, 100.4), next(90.2, 160.7), next(10.7, 160.3);
  glEnd();
  glBegin(GL_QUAD_STRIP);
  next(110.2, 100.3), next(110.6, 160.4), next(150.3, 100.7), next(150.1, 160.2), next(190.4, 100.6),
      next(190.7, 160.1);
  glEnd();
  glBegin(GL_POLYGON);
  next(230.3, 100.2), next(280.6, 110.7), next(290.2, 150.4), next(250.7, 165.3), next(215.1, 140.6);
  glEnd();
  glBegin(GL_POINTS);
  next(20.3, 40.2), next(40.6, 40.7);
  glEnd();
  glShadeModel(GL_SMOOTH);
}

// ---------------------------------------------------------------------------------------------
// The matrix stacks and the projections a learner reaches for

// A small arrow pointing along x, drawn at the model-view matrix's origin.
void arrow(float r, float g, float b) {
  glBegin(GL_TRIANGLES);
  glColor3f(r, g, b);
  glVertex2f(-0.6f, -0.3f), glVertex2f(0.6f, 0.0f), glVertex2f(-0.6f, 0.3f);
  glEnd();
}

// A planet system of pushed and popped matrices: each arrow is placed from the matrix saved
// before its neighbour's turn and scale, so a pop that kept the inner matrix moves every later one.
void drawMatrixStack() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-10.0, 10.0, -10.0, 10.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPushMatrix();
  for (int i = 0; i < 6; ++i) {
    glPushMatrix();
    glRotatef(20.5f + 60.0f * static_cast<float>(i), 0, 0, 1);
    glTranslatef(6.2f, 0, 0);
    glPushMatrix();
    glScalef(2.0f, 1.5f, 1.0f);
    arrow(1.0f, 0.2f * static_cast<float>(i), 0.3f);
    glPopMatrix();
    glRotated(90.0, 0, 0, 1);
    glTranslated(2.3, 0, 0);
    glScaled(0.8, 0.8, 1.0);
    arrow(0.2f, 1.0f, 0.15f * static_cast<float>(i));
    glPopMatrix();
  }
  glPopMatrix();
  const GLfloat shear[16] = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // x += y / 2
  const GLdouble moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -7.3, -7.6, 0, 1};
  glPushMatrix();
  glLoadMatrixd(moved);
  glMultMatrixf(shear);
  glScalef(3.0f, 3.0f, 1.0f);
  arrow(0.4f, 0.6f, 1.0f);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();  // the projection has a stack of its own
  glLoadIdentity();
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(7.2f, -7.4f, 0);
  arrow(1, 1, 1);  // under the projection popped back, not the identity
}

// glOrtho, gluOrtho2D, glFrustum and gluLookAt, each in a quarter of the window.
void drawProjections() {
  auto cube = [] {  // a coloured box round the origin, its faces as quads
    const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    glBegin(GL_QUADS);
    for (int face = 0; face < 6; ++face) {
      for (int k = 0; k < 4; ++k) {
        const float* v = c[faces[face][k]];
        glColor3f(0.5f + 0.5f * v[0], 0.5f + 0.5f * v[1], 0.5f + 0.5f * v[2]);
        glVertex3fv(v);
      }
    }
    glEnd();
  };
  const int half = kSceneWidth / 2;
  glViewport(0, half, half, half);  // upper left: a parallel view
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2.1, 2.3, -1.9, 2.2, -10.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(30.3f, 1, 0, 0);
  glRotatef(-40.6f, 0, 1, 0);
  cube();
  glViewport(half, half, half, half);  // upper right: window coordinates
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0.0, half, 0.0, half);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0.8f, 0.1f), glVertex2i(12, 14), glVertex2i(140, 30);
  glColor3f(0.1f, 0.4f, 1), glVertex2i(60, 137);
  glEnd();
  glViewport(0, 0, half, half);  // lower left: a frustum off the axis
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.7, 0.5, -0.6, 0.55, 1.0, 20.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -5.2f);
  glRotatef(25.1f, 1, 1, 0);
  cube();
  glViewport(half, 0, half, half);  // lower right: the eye placed by gluLookAt
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(50.0, 1.0, 0.5, 30.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(3.1, 2.7, 4.3, 0.1, -0.2, 0.0, 0.0, 1.0, 0.2);
  cube();
  glViewport(0, 0, kSceneWidth, kSceneHeight);
}

// ---------------------------------------------------------------------------------------------
// The forms of the vertex, colour and texture-coordinate calls

void setUpForms() {
  plainState();
  nearestRgbTexture = makeTexture(GL_RGB, kRgbWidth, kRgbHeight, kRgbTexels, GL_NEAREST);
}

// One shape per form, each where its coordinates and colour put it: 2, 3 and 4 components (w of
// 2 halves the rest), floats, doubles, integers and shorts, the v forms; colours as floats,
// doubles, unsigned bytes, integers and shorts; texture coordinates of 1, 2 and 3 components.
void drawForms() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0.0, kSceneWidth, 0.0, kSceneHeight);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_TRIANGLES);
  glColor3ub(255, 128, 0), glVertex2i(10, 290), glVertex2s(60, 290), glVertex2f(35.3f, 250.2f);
  glColor4ub(0, 200, 100, 255), glVertex2d(70.3, 290.2);
  const GLint vi[] = {120, 290};
  const GLshort vs[] = {95, 250};
  glVertex2iv(vi), glVertex2sv(vs);
  glColor3d(0.2, 0.3, 0.9);
  const GLfloat vf[] = {130.4f, 290.3f};
  const GLdouble vd[] = {180.6, 290.7};
  glVertex2fv(vf), glVertex2dv(vd), glVertex3d(155.2, 250.6, 0.0);
  const GLubyte cub[] = {250, 250, 20};
  glColor3ubv(cub);
  glVertex3i(190, 290, 0), glVertex3s(240, 290, 0), glVertex3f(215.5f, 250.4f, 0);
  const GLfloat cf[] = {0.9f, 0.1f, 0.6f};
  glColor3fv(cf);
  const GLfloat v3f[] = {250.2f, 290.6f, 0};
  const GLdouble v3d[] = {295.4, 290.1, 0};
  const GLint v3i[] = {272, 250, 0};
  glVertex3fv(v3f), glVertex3dv(v3d), glVertex3iv(v3i);
  glColor4f(0.3f, 0.9f, 0.9f, 1.0f);  // w = 2: each vertex lies at half its coordinates
  glVertex4f(20.6f, 440.2f, 0, 2), glVertex4d(120.4, 440.8, 0.0, 2.0), glVertex4i(70, 370, 0, 2);
  const GLdouble c4d[] = {0.7, 0.7, 0.2, 1.0};
  glColor4dv(c4d);
  const GLshort v3s[] = {140, 230, 0};
  const GLfloat v4f[] = {190.2f, 230.6f, 0, 1};
  const GLdouble v4d[] = {330.4, 370.2, 0, 2};
  glVertex3sv(v3s), glVertex4fv(v4f), glVertex4dv(v4d);
  glColor3i(2147483647, 0, 1073741823);  // full red, half blue
  const GLint v4i[] = {400, 460, 0, 2};
  const GLshort v4s[] = {250, 185, 0, 1};
  glVertex4iv(v4i), glVertex4s(580, 460, 0, 2), glVertex4sv(v4s);
  glColor4s(0, 32767, 16383, 32767);
  glVertex2i(10, 170), glVertex2i(70, 170), glVertex2i(40, 130);
  const GLint ci[] = {1073741823, 1073741823, 2147483647};
  glColor3iv(ci);
  glVertex2i(80, 170), glVertex2i(140, 170), glVertex2i(110, 130);
  const GLshort cs[] = {32767, 8191, 0, 32767};
  glColor4sv(cs);
  glVertex2i(150, 170), glVertex2i(210, 170), glVertex2i(180, 130);
  const GLdouble c3d[] = {0.5, 0.25, 1.0};
  glColor3dv(c3d);
  glVertex2i(220, 170), glVertex2i(280, 170), glVertex2i(250, 130);
  glEnd();
  glEnable(GL_TEXTURE_2D);  // 2 x 4 texels, nearest: each square shows the texel it points at
  glBindTexture(GL_TEXTURE_2D, nearestRgbTexture);
  glColor3f(1, 1, 1);
  auto square = [](int x, int y) {
    glVertex2i(x, y), glVertex2i(x + 40, y), glVertex2i(x + 40, y + 40), glVertex2i(x, y + 40);
  };
  glBegin(GL_QUADS);
  glTexCoord1f(0.7f), square(10, 20);      // s only: t is 0, the second texel of the bottom row
  glTexCoord2d(0.2, 0.4), square(60, 20);  // the third row's first texel
  const GLint ti[] = {0, 0};
  glTexCoord2iv(ti), square(110, 20);
  glTexCoord2s(0, 0), glTexCoord3f(0.8f, 0.9f, 0.5f), square(160, 20);  // r is not read
  const GLfloat tf[] = {0.3f, 0.6f};
  glTexCoord2fv(tf), square(210, 20);
  glTexCoord1d(0.6), glTexCoord2i(0, 0), glTexCoord1i(0), glTexCoord1s(0), glTexCoord2f(0.9f, 0.1f);
  square(255, 20);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

// ---------------------------------------------------------------------------------------------
// Point sizes, line widths, and the rest of the fragment operations

// Points of 1 to 8 pixels at the centre of a pixel and between pixels.
void drawPointSizes() {
  flatMatrices();
  for (int size = 1; size <= 8; ++size) {
    glPointSize(static_cast<float>(size));
    glBegin(GL_POINTS);
    glColor3f(1, static_cast<float>(size) / 8.0f, 0.3f);
    vertexAt(20.5 + 34.0 * (size - 1), 220.5);  // a pixel's centre
    vertexAt(20.0 + 34.0 * (size - 1), 120.0);  // a pixel's corner
    vertexAt(20.3 + 34.0 * (size - 1), 40.3);
    glEnd();
  }
  glPointSize(1);
}

// Lines of 1 to 5 pixels, steep and shallow (a desktop GL draws them so; a browser's WebGL
// draws only lines 1 pixel wide).
void drawLineWidths() {
  flatMatrices();
  for (int width = 1; width <= 5; ++width) {
    glLineWidth(static_cast<float>(width));
    glBegin(GL_LINES);
    glColor3f(0.3f, 1, static_cast<float>(width) / 5.0f);
    vertexAt(15.3 + 55.1 * (width - 1), 160.2), vertexAt(45.7 + 55.1 * (width - 1), 285.6);
    vertexAt(10.2, 20.3 + 25.4 * width), vertexAt(290.6, 35.7 + 25.4 * width);
    glEnd();
  }
  glLineWidth(1);
}

// Every blend factor GL 1.1 takes, as a source and as a destination: a translucent colour over
// a gradient, one cell per pair.
void drawBlendFactors() {
  flatMatrices();
  glDisable(GL_DEPTH_TEST);
  const GLenum sources[] = {GL_ZERO,
                            GL_ONE,
                            GL_DST_COLOR,
                            GL_ONE_MINUS_DST_COLOR,
                            GL_SRC_ALPHA,
                            GL_ONE_MINUS_SRC_ALPHA,
                            GL_DST_ALPHA,
                            GL_ONE_MINUS_DST_ALPHA,
                            GL_SRC_ALPHA_SATURATE};
  const GLenum destinations[] = {GL_ZERO,      GL_ONE,
                                 GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  constexpr double kCell = 32.0;  // pixels: the side of one pair's cell
  glBegin(GL_QUADS);              // the background: a gradient under every cell
  glColor3f(0.1f, 0.2f, 0.9f), vertexAt(4.3, 4.2);
  glColor3f(0.9f, 0.2f, 0.1f), vertexAt(295.6, 4.2);
  glColor3f(0.9f, 0.9f, 0.1f), vertexAt(295.6, 295.7);
  glColor3f(0.1f, 0.9f, 0.9f), vertexAt(4.3, 295.7);
  glEnd();
  glEnable(GL_BLEND);
  for (int s = 0; s < 9; ++s) {
    for (int d = 0; d < 8; ++d) {
      glBlendFunc(sources[s], destinations[d]);
      const double x = 6.3 + kCell * s, y = 8.2 + 36.0 * d;
      glBegin(GL_QUADS);
      glColor4f(0.8f, 0.5f, 0.3f, 0.6f), vertexAt(x, y), vertexAt(x + 28.4, y);
      glColor4f(0.3f, 0.9f, 0.6f, 0.25f), vertexAt(x + 28.4, y + 30.6), vertexAt(x, y + 30.6);
      glEnd();
    }
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void setUpAlphaFunctions() {
  plainState();
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  alphaNearest = makeTexture(GL_RGBA, kAlphaRampWidth, 1, kAlphaRampTexels, GL_NEAREST);
}

// Every alpha function, one band each, over the alpha ramp at the reference 128/255, which two
// of its texels hold exactly.
void drawAlphaFunctions() {
  flatMatrices();
  glBindTexture(GL_TEXTURE_2D, alphaNearest);
  const GLenum functions[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  for (int i = 0; i < 8; ++i) {
    glAlphaFunc(functions[i], 128.0f / 255.0f);
    glBegin(GL_QUADS);
    glColor3f(1, 1, 1);
    texturedRectangle(10.3, 10.2 + 36.0 * i, 290.6, 40.7 + 36.0 * i, 0, 0, 1, 1);
    glEnd();
  }
  glAlphaFunc(GL_GREATER, kAlphaReferenceHigh);
}

// Depth writes off leave the depth buffer as it was: a square drawn after, behind the first one
// but in front of where the depth buffer was cleared, still shows. And a scissor box that keeps
// drawing and clearing inside it.
void drawDepthMaskAndScissor() {
  perspectiveMatrices();
  glTranslated(0, 0, -4);
  glDepthMask(GL_FALSE);
  glBegin(GL_QUADS);
  glColor3f(0.9f, 0.3f, 0.2f);  // near, not written into the depth buffer
  glVertex3f(-1.4f, 0.2f, 0.5f), glVertex3f(0.2f, 0.2f, 0.5f), glVertex3f(0.2f, 1.4f, 0.5f),
      glVertex3f(-1.4f, 1.4f, 0.5f);
  glEnd();
  glDepthMask(GL_TRUE);
  glBegin(GL_QUADS);
  glColor3f(0.2f, 0.8f, 0.3f);  // farther, drawn after it: covers it
  glVertex3f(-1.0f, 0.5f, -0.5f), glVertex3f(0.8f, 0.5f, -0.5f), glVertex3f(0.8f, 1.6f, -0.5f),
      glVertex3f(-1.0f, 1.6f, -0.5f);
  glEnd();
  glEnable(GL_SCISSOR_TEST);
  glScissor(40, 30, 180, 90);
  glClearColor(0.2f, 0.2f, 0.5f, 0);
  glClear(GL_COLOR_BUFFER_BIT);  // only the box is cleared
  glBegin(GL_TRIANGLES);
  glColor3f(1, 1, 0.3f);
  glVertex3f(-1.6f, -1.5f, 0), glVertex3f(1.6f, -1.4f, 0), glVertex3f(0.1f, 0.1f, 0);
  glEnd();
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
}

// Culling: back faces, front faces, both, and front faces turned clockwise.
void drawCulling() {
  flatMatrices();
  auto pair = [](double x) {  // one counter-clockwise triangle, one clockwise, each its colour
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0.4f, 0.2f), vertexAt(x, 160.2), vertexAt(x + 60.3, 170.4), vertexAt(x + 20.1, 280.6);
    glColor3f(0.2f, 0.6f, 1), vertexAt(x, 20.3), vertexAt(x + 20.7, 140.6), vertexAt(x + 60.2, 30.1);
    glEnd();
  };
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  pair(8.3);
  glCullFace(GL_FRONT);
  pair(80.4);
  glCullFace(GL_FRONT_AND_BACK);
  pair(152.2);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  pair(224.6);
  glFrontFace(GL_CCW);
  glDisable(GL_CULL_FACE);
}

// ---------------------------------------------------------------------------------------------
// The table

constexpr Scene kScenes[] = {
    {"points", "one-pixel points, one primitive for many and one per point", plainState, drawPoints},
    {"lines", "line segments of every slope, colour interpolated along them", plainState, drawLines},
    {"line-loop", "line loops of five, three and two corners, each closed back to its first", plainState, drawLineLoop},
    {"triangles", "smooth triangles, two sharing an edge, a sliver and one of zero area", plainState, drawTriangles},
    {"quads", "smooth quads, several in one primitive and one per primitive", plainState, drawQuads},
    {"quad-corner-order", "quads whose picture shows the diagonal they are split along", plainState,
     drawQuadCornerOrder},
    {"blend-on", "additive blending by source alpha: overlaps add up, translucent texels add a part", setUpBlendOn,
     drawOverlaps},
    {"blend-off", "the same shapes without blending: the one drawn last wins", setUpBlendOff, drawOverlaps},
    {"alpha-test-0.5", "alpha test GL_GREATER 0.5: texels of alpha 127/255 and below are discarded", setUpAlphaTestLow,
     drawAlphaBands},
    {"alpha-test-0.7", "alpha test GL_GREATER 0.7: texels of alpha 178/255 and below are discarded", setUpAlphaTestHigh,
     drawAlphaBands},
    {"depth-test", "GL_LEQUAL and GL_LESS depth tests under perspective", plainState, drawDepth},
    {"texture-rgb", "a bilinear, repeating RGB texture of 6-byte rows, modulated by the vertex colour", setUpTextureRgb,
     drawTextureRgb},
    {"texture-rgba", "an RGBA texture under render state A: alpha tested at 0.7, then added by its alpha",
     setUpTextureRgba, drawTextureRgba},
    {"texture-empty", "texturing on with a texture bound that has no image: plain vertex colours", setUpTextureEmpty,
     drawTextureEmpty},
    {"texture-incomplete", "a texture whose mipmapped min filter lacks levels leaves texturing off",
     setUpTextureIncomplete, drawTextureIncomplete},
    {"initial-state", "before any glColor or glTexCoord: white, and the texel at (0, 0)", setUpInitialState,
     drawInitialState},
    {"colour-above-one", "vertex colours beyond [0, 1] are clamped before interpolation and modulation",
     setUpColourAboveOne, drawColourAboveOne},
    {"near-plane", "the near plane at 0.01 clips what lies in front of it", plainState, drawNearPlane},
    {"matrices", "the programs' translation, turns and 90-degree perspective", plainState, drawMatrices},
    {"non-finite", "corners at infinity or not a number spoil no other primitive", setUpNonFinite, drawNonFinite},
    {"line-strip", "open line strips: no line back to the first corner; one vertex draws nothing", plainState,
     drawLineStrip},
    {"strips-and-fans", "triangle strips, fans and quad strips with back faces culled: all turn the same way",
     setUpCulled, drawStripsAndFans},
    {"polygon", "convex polygons of three to eight corners, one turned clockwise", plainState, drawPolygons},
    {"flat-shading", "GL_FLAT: each primitive of every mode in the colour of the vertex GL names", plainState,
     drawFlatShading},
    {"matrix-stack", "pushed and popped matrices, glTranslatef, glRotatef, glScalef, glLoadMatrix, glMultMatrix",
     plainState, drawMatrixStack},
    {"projections", "glOrtho, gluOrtho2D, glFrustum and gluLookAt, each in a viewport of its own", plainState,
     drawProjections},
    {"call-forms", "glVertex, glColor and glTexCoord in their 1 to 4 component, f d i s ub and v forms", setUpForms,
     drawForms},
    {"point-size", "points of 1 to 8 pixels, on a pixel's centre and between pixels", plainState, drawPointSizes},
    {"line-width", "lines of 1 to 5 pixels, steep and shallow (a browser draws them 1 pixel wide)", plainState,
     drawLineWidths},
    {"blend-factors", "every source and destination blend factor, translucent over a gradient", plainState,
     drawBlendFactors},
    {"alpha-functions", "every alpha function at the reference 128/255, which two texels hold exactly",
     setUpAlphaFunctions, drawAlphaFunctions},
    {"depth-mask-scissor", "depth writes off; a scissor box that keeps drawing and clearing inside it", plainState,
     drawDepthMaskAndScissor},
    {"culling", "back, front and both faces culled, and clockwise front faces", plainState, drawCulling},
};

}  // namespace

std::span<const Scene> allScenes() { return kScenes; }

const Scene* findScene(const char* name) {
  for (const Scene& scene : kScenes) {
    if (std::strcmp(scene.name, name) == 0) {
      return &scene;
    }
  }
  return nullptr;
}

}  // namespace conformance
