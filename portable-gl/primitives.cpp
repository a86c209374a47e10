// GL's primitives: glBegin and glEnd, the vertex and its current colour and texture coordinate,
// and the assemblers that make each glBegin mode's primitives into the batch's points, lines and
// triangles. The per-vertex path is inline here, from glVertex to the assembler's call.
#include <algorithm>
#include <cstring>

#include "portable-gl/draw_tap.h"
#include "portable-gl/layer.h"

// While a draw tap is set (draw_tap.h), glBegin takes its checked path, which tells the tap, and
// leaves the batch's limit at none, so that every vertex takes addVertexAfterGrowing, which tells
// the tap and stores it: without a tap, the vertex's path is as it was.
const DrawTap* portableGlDrawTap = nullptr;

namespace portableGl {
namespace {

// ---- Primitives -------------------------------------------------------------------------------

// Whether every coordinate of `count` vertices is a finite number: x - x is 0 for each, and not
// a number for infinity or not a number.
bool allFinite(const Vertex* v, std::size_t count) {
  GLfloat sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const GLfloat* p = v[i].position;
    sum += (p[0] - p[0]) + (p[1] - p[1]) + (p[2] - p[2]) + (p[3] - p[3]);
  }
  return sum == 0;
}

// Under flat shading every vertex of a primitive takes the colour of the one GL names.
void shadeFlat(Vertex* first, std::size_t count, std::size_t provoking) {
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(first[i].attributes.color, first[provoking].attributes.color, sizeof first[i].attributes.color);
  }
}

// The `count` vertices before `next` are a complete primitive. One with a vertex that is not a
// finite number (`spoilt` says so) is left out, as GL 1.1 shows nothing of it (and a GPU might
// show anything).
template <std::size_t count, std::size_t provoking>
void commit() {
  if (layer.spoilt != 0) [[unlikely]] {
    layer.next -= count;
    layer.spoilt = 0;
    return;
  }
  if (layer.shadeModel == GL_FLAT) [[unlikely]] {
    shadeFlat(layer.next - count, count, provoking);
  }
  layer.committed = layer.next;
}

// The assemblers, one per glBegin mode: each is called when its countdown reaches 0 and sets it
// again for the next primitive.
void assemblePoint() {
  commit<1, 0>();
  layer.countdown = 1;
}

void assembleLine() {
  commit<2, 1>();
  layer.countdown = 2;
}

void assembleTriangle() {
  commit<3, 2>();
  layer.countdown = 3;
}

// Two triangles on GL's diagonal, v0-v2: the four are rewritten in place into six,
// v0 v1 v2 v0 v2 v3. Flat shading takes the colour of v3 for the whole quad.
void assembleQuad() {
  layer.countdown = 4;
  Vertex* q = layer.next - 4;
  if (layer.spoilt != 0) [[unlikely]] {
    layer.next = q;
    layer.spoilt = 0;
    return;
  }
  if constexpr (kFaultQuadDiagonal) {  // v0 v1 v3 v1 v2 v3
    const Vertex v1 = q[1], v2 = q[2];
    q[2] = q[3];
    q[3] = v1;
    q[4] = v2;
    q[5] = q[2];
  } else {
    q[5] = q[3];
    q[4] = q[2];
    q[3] = q[0];
  }
  layer.next = q + 6;
  commit<6, 5>();
}

// In the modes below a vertex belongs to more than one primitive, so each primitive is checked
// for vertices that are not finite on its own.
void checkJoined(Vertex* first, std::size_t count) { layer.spoilt = allFinite(first, count) ? 0 : 1; }

// A line strip or loop as separate lines: each new vertex ends the line from the previous one,
// and a copy of it, as it was given, begins the next.
void assembleLineStrip() {
  Vertex* line = layer.next - 2;
  if (layer.assembled++ == 0) {
    layer.loopFirst = line[0];
  }
  line[2] = line[1];
  checkJoined(line, 2);
  commit<2, 1>();
  const bool leftOut = layer.next == line;
  if (leftOut) {
    line[0] = line[2];  // its end still begins the next line
  }
  layer.next = line + (leftOut ? 1 : 3);
  layer.countdown = 1;
}

// A strip, fan or polygon as separate triangles, each made of the two vertices kept from the
// last one and the new one. Copies of the two the next triangle needs follow it, taken as they
// were given; a strip's odd triangles swap their first two so that all turn the same way.
// A polygon's triangles are kept together until glEnd, which leaves all out if a vertex of it
// was not finite.
void assembleJoined() {
  Vertex* t = layer.next - 3;
  const bool strip = layer.mode == GL_TRIANGLE_STRIP;
  t[3] = strip ? t[1] : t[0];
  t[4] = t[2];
  if (strip && (layer.assembled & 1) != 0 && !kFaultStripOrder) {
    std::swap(t[0], t[1]);
  }
  ++layer.assembled;
  layer.next = t + 5;
  layer.countdown = 1;
  if (layer.mode == GL_POLYGON) {
    if (layer.shadeModel == GL_FLAT) {
      shadeFlat(t, 3, 0);  // a polygon takes the colour of its first vertex
    }
    return;  // spoilt sums the whole polygon's vertices
  }
  checkJoined(t, 3);
  if (layer.spoilt != 0) {
    t[0] = t[3], t[1] = t[4];
    layer.next = t + 2;
    layer.spoilt = 0;
    return;
  }
  if (layer.shadeModel == GL_FLAT) {
    shadeFlat(t, 3, 2);
  }
  layer.committed = t + 3;
}

// A quad strip's quads, each from the two vertices kept from the last and two new ones, v0 v1
// v3 v2 of GL's numbering, split on the diagonal from v0 as GL_QUADS are; the last two given are
// copied after them for the next quad. Flat shading takes the colour of the last given.
void assembleQuadStrip() {
  layer.countdown = 2;
  Vertex* q = layer.next - 4;  // as given: a b c d, the quad a b d c
  const Vertex c = q[2], d = q[3];
  if (!allFinite(q, 4)) {
    q[0] = c, q[1] = d;
    layer.next = q + 2;
    layer.spoilt = 0;
    return;
  }
  // a b d, a d c, then c d kept
  q[2] = d;
  q[3] = q[0];
  q[4] = d;
  q[5] = c;
  q[6] = c;
  q[7] = d;
  if (layer.shadeModel == GL_FLAT) {
    shadeFlat(q, 6, 2);
  }
  layer.spoilt = 0;
  layer.committed = q + 6;
  layer.next = q + 8;
}

void addVertexAfterGrowing(GLfloat x, GLfloat y, GLfloat z, GLfloat w);

// The vertex (x, y, z, w) with the current attributes, at the end of the batch. Whether its
// coordinates are finite is summed into `spoilt` for the assembler (w only when given: 1 is).
template <bool givenW = true>
inline void addVertex(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  Vertex* v = layer.next;
  if (v >= layer.limit) [[unlikely]] {
    addVertexAfterGrowing(x, y, z, w);
    return;
  }
  v->position[0] = x;
  v->position[1] = y;
  v->position[2] = z;
  v->position[3] = w;
  v->attributes = layer.current;
  layer.next = v + 1;
  layer.spoilt += givenW ? (x - x) + (y - y) + (z - z) + (w - w) : (x - x) + (y - y) + (z - z);
  if (--layer.countdown == 0) {
    layer.assemble();
  }
}

inline void addVertex(GLfloat x, GLfloat y, GLfloat z) { addVertex<false>(x, y, z, 1); }

// Outside glBegin/glEnd a vertex is dropped (GL leaves it undefined: nothing is drawn); inside,
// the batch grows and takes it.
[[gnu::noinline]] void addVertexAfterGrowing(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  if (!layer.inBegin) {
    return;
  }
  if (portableGlDrawTap != nullptr) [[unlikely]] {
    const GLfloat position[4] = {x, y, z, w};
    portableGlDrawTap->vertex(position, layer.current.color, layer.current.texCoord);
    if (layer.next < layer.openLimit) {
      layer.limit = layer.openLimit;  // room: stored as an untapped vertex is
      addVertex<true>(x, y, z, w);
      layer.limit = nullptr;  // the next vertex comes here again (closed or not, the batch has no limit)
      return;
    }
  }
  const std::size_t needed = batchVertices() + 1 + kAssemblyRoom;
  reallocate(std::max({needed, layer.capacity * 2, kFirstBatchVertices}));
  addVertex<true>(x, y, z, w);
  if (portableGlDrawTap != nullptr) [[unlikely]] {
    layer.limit = nullptr;
  }
}

// How each glBegin mode is taken: its assembler, the vertices of its first primitive, and what
// the batch draws it as. Indexed by the mode, GL_POINTS (0) to GL_POLYGON (9).
struct Mode {
  void (*assemble)();
  int countdown;
  Batch kind;
};
constexpr Mode kModes[] = {
    {assemblePoint, 1, Batch::Points},        {assembleLine, 2, Batch::Lines},
    {assembleLineStrip, 2, Batch::Lines},     {assembleLineStrip, 2, Batch::Lines},
    {assembleTriangle, 3, Batch::Triangles},  {assembleJoined, 3, Batch::Triangles},
    {assembleJoined, 3, Batch::Triangles},    {assembleQuad, 4, Batch::Triangles},
    {assembleQuadStrip, 4, Batch::Triangles}, {assembleJoined, 3, Batch::Triangles},
};
static_assert(GL_POINTS == 0 && GL_LINE_LOOP == 2 && GL_LINE_STRIP == 3 && GL_POLYGON == 9);

// ---- glBegin / glEnd ------------------------------------------------------------------------------

// Starts taking the vertices of `mode`, which the batch can hold as they come.
inline void begin(GLenum mode) {
  const Mode& taken = kModes[mode];
  layer.inBegin = true;
  layer.mode = mode;
  layer.assemble = taken.assemble;
  layer.countdown = taken.countdown;
  layer.assembled = 0;
  openBatch();
}

// glBegin when it refuses the call, must draw the batch first (a primitive of another kind), or
// finds no batch yet.
[[gnu::noinline]] void beginAfterChecks(GLenum mode) {
  if (refusedInsideBegin()) {
    return;
  }
  if (mode > GL_POLYGON) {
    setError(GL_INVALID_ENUM);
    return;
  }
  if (kModes[mode].kind != layer.batchKind) {
    drawBatch();
    layer.batchKind = kModes[mode].kind;
  }
  if (layer.capacity == 0) {
    reallocate(kFirstBatchVertices);
  }
  if (portableGlDrawTap != nullptr) {
    // A glBegin the layer takes, its state still readable, after the batch's complete primitives.
    portableGlDrawTap->begin(mode, static_cast<GLsizei>(layer.committed - layer.storage.get()));
  }
  begin(mode);
  if (portableGlDrawTap != nullptr) {
    layer.limit = nullptr;  // every vertex through addVertexAfterGrowing, which tells the tap
  }
}

// glEnd of a line loop, which draws its closing line, or of a polygon, whose triangles are
// complete only now; or outside glBegin/glEnd.
[[gnu::noinline]] void endAfterChecks() {
  if (!layer.inBegin) {
    setError(GL_INVALID_OPERATION);
    return;
  }
  if (layer.mode == GL_LINE_LOOP && layer.assembled > 0) {
    // The closing line, from the last vertex (kept as the next line's start) to the first.
    layer.next = layer.committed + 1;
    *layer.next++ = layer.loopFirst;
    checkJoined(layer.next - 2, 2);
    commit<2, 1>();
  } else if (layer.mode == GL_POLYGON && layer.assembled > 0 && layer.spoilt == 0) {
    layer.committed = layer.next - 2;  // every triangle, without the two kept for a next one
  }
  layer.next = layer.committed;
  layer.spoilt = 0;
  layer.inBegin = false;
  closeBatch();
}

// ---- The vertex and its attributes ----------------------------------------------------------------

// GL's conversion of a signed integer colour component of `bits` bits to [-1, 1].
template <int bits>
GLfloat signedColor(long long value) {
  constexpr double kLevels = static_cast<double>((1ULL << bits) - 1);  // steps from -1 to 1
  return static_cast<GLfloat>((2.0 * static_cast<double>(value) + 1.0) / kLevels);
}
constexpr GLfloat kUnsignedByteLevels = 255;  // steps from 0 to 1 of an unsigned byte component

// The current colour is kept as given, as GL 1.1 keeps it; the shader clamps it per vertex.
inline void setColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  GLfloat* color = layer.current.color;
  color[0] = red, color[1] = green, color[2] = blue, color[3] = alpha;
}

}  // namespace
}  // namespace portableGl

using namespace portableGl;

void glBegin(GLenum mode) {
  if (layer.inBegin || mode > GL_POLYGON || kModes[mode].kind != layer.batchKind || layer.capacity == 0 ||
      portableGlDrawTap != nullptr) [[unlikely]] {
    beginAfterChecks(mode);
    return;
  }
  begin(mode);
}

void glEnd() {
  if (!layer.inBegin || layer.mode == GL_LINE_LOOP || layer.mode == GL_POLYGON) [[unlikely]] {
    endAfterChecks();
    return;
  }
  layer.next = layer.committed;  // an unfinished primitive draws nothing
  layer.spoilt = 0;
  layer.inBegin = false;
  closeBatch();
}

void glVertex2f(GLfloat x, GLfloat y) { addVertex(x, y, 0); }
void glVertex2d(GLdouble x, GLdouble y) { addVertex(f(x), f(y), 0); }
void glVertex2i(GLint x, GLint y) { addVertex(f(x), f(y), 0); }
void glVertex2s(GLshort x, GLshort y) { addVertex(f(x), f(y), 0); }
void glVertex2fv(const GLfloat* v) { addVertex(v[0], v[1], 0); }
void glVertex2dv(const GLdouble* v) { addVertex(f(v[0]), f(v[1]), 0); }
void glVertex2iv(const GLint* v) { addVertex(f(v[0]), f(v[1]), 0); }
void glVertex2sv(const GLshort* v) { addVertex(f(v[0]), f(v[1]), 0); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { addVertex(x, y, z); }
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) { addVertex(f(x), f(y), f(z)); }
void glVertex3i(GLint x, GLint y, GLint z) { addVertex(f(x), f(y), f(z)); }
void glVertex3s(GLshort x, GLshort y, GLshort z) { addVertex(f(x), f(y), f(z)); }
void glVertex3fv(const GLfloat* v) { addVertex(v[0], v[1], v[2]); }
void glVertex3dv(const GLdouble* v) { addVertex(f(v[0]), f(v[1]), f(v[2])); }
void glVertex3iv(const GLint* v) { addVertex(f(v[0]), f(v[1]), f(v[2])); }
void glVertex3sv(const GLshort* v) { addVertex(f(v[0]), f(v[1]), f(v[2])); }
void glVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { addVertex(x, y, z, w); }
void glVertex4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w) { addVertex(f(x), f(y), f(z), f(w)); }
void glVertex4i(GLint x, GLint y, GLint z, GLint w) { addVertex(f(x), f(y), f(z), f(w)); }
void glVertex4s(GLshort x, GLshort y, GLshort z, GLshort w) { addVertex(f(x), f(y), f(z), f(w)); }
void glVertex4fv(const GLfloat* v) { addVertex(v[0], v[1], v[2], v[3]); }
void glVertex4dv(const GLdouble* v) { addVertex(f(v[0]), f(v[1]), f(v[2]), f(v[3])); }
void glVertex4iv(const GLint* v) { addVertex(f(v[0]), f(v[1]), f(v[2]), f(v[3])); }
void glVertex4sv(const GLshort* v) { addVertex(f(v[0]), f(v[1]), f(v[2]), f(v[3])); }

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { setColor(red, green, blue, 1); }
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) { setColor(red, green, blue, alpha); }
void glColor3fv(const GLfloat* v) { setColor(v[0], v[1], v[2], 1); }
void glColor4fv(const GLfloat* v) { setColor(v[0], v[1], v[2], v[3]); }
void glColor3d(GLdouble red, GLdouble green, GLdouble blue) { setColor(f(red), f(green), f(blue), 1); }
void glColor4d(GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha) {
  setColor(f(red), f(green), f(blue), f(alpha));
}
void glColor3dv(const GLdouble* v) { setColor(f(v[0]), f(v[1]), f(v[2]), 1); }
void glColor4dv(const GLdouble* v) { setColor(f(v[0]), f(v[1]), f(v[2]), f(v[3])); }
void glColor3ub(GLubyte red, GLubyte green, GLubyte blue) {
  setColor(red / kUnsignedByteLevels, green / kUnsignedByteLevels, blue / kUnsignedByteLevels, 1);
}
void glColor4ub(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
  setColor(red / kUnsignedByteLevels, green / kUnsignedByteLevels, blue / kUnsignedByteLevels,
           alpha / kUnsignedByteLevels);
}
void glColor3ubv(const GLubyte* v) { glColor3ub(v[0], v[1], v[2]); }
void glColor4ubv(const GLubyte* v) { glColor4ub(v[0], v[1], v[2], v[3]); }
void glColor3i(GLint red, GLint green, GLint blue) {
  setColor(signedColor<32>(red), signedColor<32>(green), signedColor<32>(blue), 1);
}
void glColor4i(GLint red, GLint green, GLint blue, GLint alpha) {
  setColor(signedColor<32>(red), signedColor<32>(green), signedColor<32>(blue), signedColor<32>(alpha));
}
void glColor3iv(const GLint* v) { glColor3i(v[0], v[1], v[2]); }
void glColor4iv(const GLint* v) { glColor4i(v[0], v[1], v[2], v[3]); }
void glColor3s(GLshort red, GLshort green, GLshort blue) {
  setColor(signedColor<16>(red), signedColor<16>(green), signedColor<16>(blue), 1);
}
void glColor4s(GLshort red, GLshort green, GLshort blue, GLshort alpha) {
  setColor(signedColor<16>(red), signedColor<16>(green), signedColor<16>(blue), signedColor<16>(alpha));
}
void glColor3sv(const GLshort* v) { glColor3s(v[0], v[1], v[2]); }
void glColor4sv(const GLshort* v) { glColor4s(v[0], v[1], v[2], v[3]); }

// Texture coordinates: s and t are what a 2D texture reads; an r given is not kept.
void glTexCoord2f(GLfloat s, GLfloat t) {
  layer.current.texCoord[0] = s;
  layer.current.texCoord[1] = t;
}
void glTexCoord1f(GLfloat s) { glTexCoord2f(s, 0); }
void glTexCoord1d(GLdouble s) { glTexCoord2f(f(s), 0); }
void glTexCoord1i(GLint s) { glTexCoord2f(f(s), 0); }
void glTexCoord1s(GLshort s) { glTexCoord2f(f(s), 0); }
void glTexCoord2d(GLdouble s, GLdouble t) { glTexCoord2f(f(s), f(t)); }
void glTexCoord2i(GLint s, GLint t) { glTexCoord2f(f(s), f(t)); }
void glTexCoord2s(GLshort s, GLshort t) { glTexCoord2f(f(s), f(t)); }
void glTexCoord2fv(const GLfloat* v) { glTexCoord2f(v[0], v[1]); }
void glTexCoord2dv(const GLdouble* v) { glTexCoord2f(f(v[0]), f(v[1])); }
void glTexCoord2iv(const GLint* v) { glTexCoord2f(f(v[0]), f(v[1])); }
void glTexCoord2sv(const GLshort* v) { glTexCoord2f(f(v[0]), f(v[1])); }
void glTexCoord3f(GLfloat s, GLfloat t, GLfloat) { glTexCoord2f(s, t); }
void glTexCoord3d(GLdouble s, GLdouble t, GLdouble) { glTexCoord2f(f(s), f(t)); }
void glTexCoord3fv(const GLfloat* v) { glTexCoord2f(v[0], v[1]); }
void glTexCoord3dv(const GLdouble* v) { glTexCoord2f(f(v[0]), f(v[1])); }

// The normal is kept for glGet only: lighting is not drawn here.
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { layer.normal[0] = x, layer.normal[1] = y, layer.normal[2] = z; }
void glNormal3d(GLdouble x, GLdouble y, GLdouble z) { glNormal3f(f(x), f(y), f(z)); }
void glNormal3fv(const GLfloat* v) { glNormal3f(v[0], v[1], v[2]); }
void glNormal3dv(const GLdouble* v) { glNormal3f(f(v[0]), f(v[1]), f(v[2])); }
