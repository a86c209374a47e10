// The immediate-mode layer against a backend that keeps what reaches the GL: how primitives are
// batched and assembled, GL 1.1's colour, texture and matrix rules, the errors, a lost context.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "portable-gl/backend.h"
#include "portable-gl/null/null_backend.h"
#include "tests/address_sanitizer.h"

namespace {

// The tests call the GL 1.1 functions of an immediate-mode layer and judge it by what reaches a
// substitute backend. The fixture clears the global record `captured` and installs a backend whose
// functions write into it; a test then makes GL calls, flushes the batch, and compares the decoded
// draws, uniforms, uploads and program sources with what GL should give. Flushing comes before
// reading, because vertices wait in the layer's batch until then. Tables of cases drive the tests
// for batching, assembly, texturing, the alpha test and errors; the others check matrices, state
// queries, memory use, texture names and recovery of the context.
constexpr float kInf = std::numeric_limits<float>::infinity();   // a corner of a quad jet at zero brightness
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();  // what 0 times infinity gives

// One vertex as a draw hands it to the GL, decoded with the layer's own attribute pointers.
struct Vertex {
  // The order of the ten fields is the order in which decode() fills them: four of position, four
  // of colour, two of texture coordinate. Moving a field here without changing decode() would mix
  // up the components silently, since they are all floats.
  float x, y, z, w;
  float r, g, b, a;
  float s, t;
};

// The vertices are decoded copies, so a recorded draw stays as it was sent even after the vertex
// buffer is filled again.
struct Draw {
  GLenum mode;
  std::vector<Vertex> vertices;
};

// The layout of one vertex attribute as last given to glVertexAttribPointer. The size counts
// floats, while the stride and the offset count bytes.
struct Attribute {
  GLint size = 0;
  GLsizei stride = 0;
  std::size_t offset = 0;
};

struct TextureUpload {
  GLsizei width, height;
  GLenum format;
  std::vector<unsigned char> pixels;
};

// Everything the capturing backend saw since the fixture installed it.
struct Captured {
  std::vector<Draw> draws;
  // Sized by bufferData and filled by bufferSubData, as a GL buffer would be; drawArrays reads its
  // vertices from here.
  std::vector<unsigned char> bufferBytes;  // the vertex buffer's contents
  // Indexed by attribute location, so the layer must use the locations 0, 1 and 2 in this order
  // for decode() to put the values in the right fields.
  Attribute attributes[3];                 // position, colour, texture coordinate
  std::map<std::string, GLint> locations;  // uniform name -> location
  // Holds the latest value sent to each location. Locations are shared by all programs here, so a
  // value may have been sent while another program was in use.
  std::map<GLint, std::vector<float>> uniforms;
  std::vector<TextureUpload> uploads;
  std::map<GLuint, std::string> shaderSources;   // shader -> its whole source
  std::map<GLuint, std::string> programSources;  // program -> the sources of its shaders
  // Changed by useProgram only, so it names the program of the latest draw once the batch has been
  // flushed.
  GLuint programInUse = 0;
  // A capability that the layer never passes on has no entry, which lets a test compare the whole
  // map and notice an unexpected one.
  std::map<GLenum, bool> enabled;  // capability -> as the GL last set it
  GLenum blendFunc[2] = {};
  GLenum depthFunc = 0;
  int programsMade = 0;
  int buffersMade = 0;
  // A test sets this to GL_FALSE before its first draw to make shader compilation fail.
  GLint shaderStatus = GL_TRUE;  // what compile status the GL answers
  std::string shaderLog;
};
// The backend's lambdas capture nothing, so this global is how they share what they saw with the
// tests. The fixture resets it before each test.
Captured captured;

// Copies the bytes instead of casting the pointer, as a byte vector may not be read through a
// float pointer. The caller must keep `at` + 4 within the vector.
float readFloat(const std::vector<unsigned char>& bytes, std::size_t at) {
  float value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Rebuilds one vertex by following the recorded attribute pointers through the buffer, as the GL
// would. The three attribute sizes must add up to ten: fewer would leave fields unset, more would
// run past the array.
Vertex decode(std::size_t index) {
  float fields[10];
  int field = 0;
  for (const Attribute& attribute : captured.attributes) {
    for (GLint k = 0; k < attribute.size; ++k) {
      // A component lies at index * stride + offset + 4 * k. With a stride of 40 and a colour
      // offset of 16, the green (k = 1) of vertex 2 is at byte 80 + 16 + 4 = 100.
      fields[field++] = readFloat(captured.bufferBytes,
                                  index * static_cast<std::size_t>(attribute.stride) + attribute.offset + 4 * k);
    }
  }
  return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8], fields[9]};
}

Captured& state() { return captured; }

// Starts from the null backend and replaces the entries the tests look at, so whatever is not
// replaced keeps the null backend's behaviour. The replacements write into `captured` through
// state().
portableGl::Backend capturingBackend() {
  portableGl::Backend gl = portableGl::nullBackend();
  // Ignores which property is asked for, so every query about a shader gets the same status.
  gl.getShaderiv = [](GLuint, GLenum, GLint* value) { *value = state().shaderStatus; };
  // snprintf cuts the log to the size the caller offers and always ends it with a zero byte when
  // that size is not zero.
  gl.getShaderInfoLog = [](GLuint, GLsizei size, GLsizei*, GLchar* log) {
    std::snprintf(log, static_cast<std::size_t>(size), "%s", state().shaderLog.c_str());
  };
  // The name comes from the number of shaders that have a source: the first is 1, and the next is
  // 2 once shader 1 has its source. Two shaders created before either gets a source would share a
  // name.
  gl.createShader = [](GLenum) -> GLuint { return static_cast<GLuint>(state().shaderSources.size() + 1); };
  gl.shaderSource = [](GLuint shader, GLsizei count, const GLchar* const* sources, const GLint*) {
    std::string& source = state().shaderSources[shader];
    // The pieces are joined into one text, so a define passed as a separate string can be searched
    // for together with the rest. The lengths argument is ignored, so each piece must end with a
    // zero byte.
    for (GLsizei i = 0; i < count; ++i) {
      source += sources[i];
    }
  };
  gl.attachShader = [](GLuint program, GLuint shader) {
    // A program's text is that of its shaders joined, so a search finds a line in either of them.
    // A shader must have its source before it is attached, or at() throws.
    state().programSources[program] += state().shaderSources.at(shader);
  };
  gl.useProgram = [](GLuint program) { state().programInUse = program; };
  gl.enable = [](GLenum cap) { state().enabled[cap] = true; };
  gl.disable = [](GLenum cap) { state().enabled[cap] = false; };
  gl.blendFunc = [](GLenum source, GLenum destination) {
    state().blendFunc[0] = source;
    state().blendFunc[1] = destination;
  };
  gl.depthFunc = [](GLenum func) { state().depthFunc = func; };
  // Programs are numbered from 1 in the order they are made. CompilesEachAlphaFunctionOnce relies
  // on this to know which program belongs to which function.
  gl.createProgram = []() -> GLuint { return static_cast<GLuint>(++state().programsMade); };
  // Writes a single name whatever count is asked for, so the layer must generate its buffers one
  // at a time.
  gl.genBuffers = [](GLsizei, GLuint* buffers) { *buffers = static_cast<GLuint>(++state().buffersMade); };
  gl.getUniformLocation = [](GLuint, const GLchar* name) -> GLint {
    auto& locations = state().locations;
    // A new name gets the number of names known before it, so the first is 0 and the second 1; a
    // known name keeps its location, as emplace changes nothing then. The program is ignored,
    // which gives a uniform the same location in every program.
    return locations.emplace(name, static_cast<GLint>(locations.size())).first->second;
  };
  gl.uniform1f = [](GLint location, GLfloat v) { state().uniforms[location] = {v}; };
  // Copies sixteen floats, that is one matrix in column order, without regard to the count or the
  // transpose flag.
  gl.uniformMatrix4fv = [](GLint location, GLsizei, GLboolean, const GLfloat* m) {
    state().uniforms[location] = std::vector<float>(m, m + 16);
  };
  gl.vertexAttribPointer = [](GLuint index, GLint size, GLenum, GLboolean, GLsizei stride, const void* offset) {
    // With a vertex buffer bound, GL takes the pointer argument as a byte offset into that buffer,
    // so it is turned back into a number here.
    state().attributes[index] = {size, stride, reinterpret_cast<std::size_t>(offset)};
  };
  // Makes a zeroed store of the given size and drops any data passed along. The vertices must
  // therefore come through bufferSubData to be seen in a draw.
  gl.bufferData = [](GLenum, GLsizeiptr size, const void*, GLenum) {
    state().bufferBytes.assign(static_cast<std::size_t>(size), 0);
  };
  gl.bufferSubData = [](GLenum, GLintptr offset, GLsizeiptr size, const void* data) {
    // The assertion returns from the lambda when it fails, so an upload that is too large is
    // reported as a test failure and does not write past the vector.
    ASSERT_LE(static_cast<std::size_t>(offset + size), state().bufferBytes.size()) << "upload beyond the buffer";
    std::memcpy(state().bufferBytes.data() + offset, data, static_cast<std::size_t>(size));
  };
  // The vertices are decoded during the call because a later upload may overwrite the same buffer.
  // `first` is added to the index, so draws that start in the middle of the buffer are decoded
  // correctly too.
  gl.drawArrays = [](GLenum mode, GLint first, GLsizei count) {
    Draw draw{mode, {}};
    for (GLsizei i = 0; i < count; ++i) {
      draw.vertices.push_back(decode(static_cast<std::size_t>(first + i)));
    }
    state().draws.push_back(draw);
  };
  gl.texImage2D = [](GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum,
                     const void* pixels) {
    // Counts three bytes a pixel for GL_RGB and four for any other format, with no padding between
    // rows. A 2 x 2 RGB image is 12 bytes, so the layer must have packed the rows before this
    // call.
    const std::size_t size = static_cast<std::size_t>(width * height) * (format == GL_RGB ? 3 : 4);
    const auto* bytes = static_cast<const unsigned char*>(pixels);
    state().uploads.push_back({width, height, format, std::vector<unsigned char>(bytes, bytes + size)});
  };
  return gl;
}

// Kept at namespace scope so that a test can replace single entries of it. Tests that do so call
// useBackend again afterwards.
portableGl::Backend backendUnderTest;

// The base of all the fixtures here; it gives a test a fresh record, a fresh capturing backend and
// helpers that read the record.
class Layer : public testing::Test {
 protected:
  void SetUp() override {
    // The record is cleared before the backend is installed, so counts such as programsMade start
    // at zero for the test. The tests also expect GL's initial state from here on, whichever test
    // ran before.
    captured = {};
    backendUnderTest = capturingBackend();
    portableGl::useBackend(backendUnderTest);
  }

  // Draws what is batched, as the swap does, and returns every draw so far.
  static const std::vector<Draw>& draws() {
    // Without the flush the last batch would be missing from the record. The returned vector grows
    // with later draws, so a reference to one of its elements must not be kept across further
    // drawing.
    portableGl::flush();
    return captured.draws;
  }

  // Throws if the layer never asked for the uniform or never sent it, which the test framework
  // reports as a failure. Flush first, so that the value of the latest draw has been sent.
  static std::vector<float> uniform(const char* name) { return captured.uniforms.at(captured.locations.at(name)); }

  // Whether the program of the latest draw was made with `define` (a variant's line).
  static bool drawnWith(const char* define) {
    // Looks for the exact text in the program's joined sources, so rewording a define or an
    // expression in the layer's shaders also needs a change in the tests. A program must have been
    // used already.
    return captured.programSources.at(captured.programInUse).find(define) != std::string::npos;
  }
};

// ---- Batching ---------------------------------------------------------------------------------

struct BatchCase {
  const char* name;
  std::function<void()> frame;
  std::vector<std::pair<GLenum, std::size_t>> draws;  // mode and vertex count of each draw
};
// The test framework finds this function by the argument's type and prints the case's name in its
// messages instead of the bytes of the struct.
void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class Batching : public Layer, public testing::WithParamInterface<BatchCase> {};

TEST_P(Batching, SendsLikePrimitivesAsOneDraw) {
  GetParam().frame();
  std::vector<std::pair<GLenum, std::size_t>> seen;
  for (const Draw& draw : draws()) {
    // Reduces each draw to its mode and vertex count, which is enough to show where the batch was
    // split. The vertices themselves are checked by the assembly tests.
    seen.emplace_back(draw.mode, draw.vertices.size());
  }
  EXPECT_EQ(seen, GetParam().draws);
}

// Gives one vertex at the origin and must be called between glBegin and glEnd. Returning nothing,
// it can stand in a comma expression, which evaluates from left to right.
void point() { glVertex3f(0, 0, 0); }
void square() {
  // Binding the texture that is already bound must not end the batch. The cases that draw many
  // squares would otherwise see one draw for each square.
  glBindTexture(GL_TEXTURE_2D, 0);
  glBegin(GL_QUADS);
  glVertex3f(0, 0, 0), glVertex3f(1, 0, 0), glVertex3f(1, 1, 0), glVertex3f(0, 1, 0);
  glEnd();
}

// A batch ends where the mode or the state really changes, at a clear, at the bound of one draw
// and at the final flush. The expected lists give the mode and vertex count of each draw after
// assembly, where a quad counts as two triangles and a loop as separate lines.
INSTANTIATE_TEST_SUITE_P(Frames, Batching,
                         testing::Values(BatchCase{"AGlBeginPerPoint",
                                                   [] {
                                                     for (int i = 0; i < 1000; ++i) {
                                                       glBegin(GL_POINTS), point(), glEnd();
                                                     }
                                                   },
                                                   {{GL_POINTS, 1000}}},
                                         BatchCase{"ATexturedSquarePerParticle",
                                                   [] {
                                                     for (int i = 0; i < 100; ++i) {
                                                       // Each quad becomes two triangles, so 100 squares
                                                       // give 100 * 6 = 600 vertices.
                                                       square();
                                                     }
                                                   },
                                                   {{GL_TRIANGLES, 600}}},
                                         BatchCase{"TrianglesAndQuadsTogether",
                                                   [] {
                                                     // The triangle's 3 vertices and the quad's 6 share
                                                     // the triangle mode once assembled, which makes 9 in
                                                     // one draw.
                                                     glBegin(GL_TRIANGLES), point(), point(), point(), glEnd();
                                                     square();
                                                   },
                                                   {{GL_TRIANGLES, 9}}},
                                         BatchCase{"ALineLoopWithLines",
                                                   [] {
                                                     // The loop of three vertices becomes three lines,
                                                     // the closing one included, which is 6 vertices; the
                                                     // separate line adds 2.
                                                     glBegin(GL_LINE_LOOP), point(), point(), point(), glEnd();
                                                     glBegin(GL_LINES), point(), point(), glEnd();
                                                   },
                                                   {{GL_LINES, 8}}},
                                         BatchCase{"PointsThenLines",
                                                   [] {
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                     glBegin(GL_LINES), point(), point(), glEnd();
                                                   },
                                                   {{GL_POINTS, 1}, {GL_LINES, 2}}},
                                         BatchCase{"AStateChangeBetween",
                                                   [] {
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                     // Blending is off initially, so this is a real
                                                     // change, and the point given before it has to be
                                                     // drawn without blending.
                                                     glEnable(GL_BLEND);
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                   },
                                                   {{GL_POINTS, 1}, {GL_POINTS, 1}}},
                                         BatchCase{"AMatrixChangeBetween",
                                                   [] {
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                     // The matrix goes to the program as a uniform that
                                                     // holds for a whole draw, so points given under
                                                     // different matrices cannot share one.
                                                     glTranslated(1, 0, 0);
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                   },
                                                   {{GL_POINTS, 1}, {GL_POINTS, 1}}},
                                         BatchCase{"AClearBetween",
                                                   [] {
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                     // The first point must be drawn before the clear, or
                                                     // it would appear on top of the cleared picture.
                                                     glClear(GL_COLOR_BUFFER_BIT);
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                   },
                                                   {{GL_POINTS, 1}, {GL_POINTS, 1}}},
                                         BatchCase{"StateSetAgainToWhatItIs",
                                                   [] {
                                                     glEnable(GL_BLEND);
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                     // Blending is already on, and GL_ONE, GL_ZERO and
                                                     // GL_LESS are GL's initial values, so none of these
                                                     // three calls changes anything and the two points
                                                     // stay in one draw. The first glEnable does change
                                                     // the state, but comes before any vertex.
                                                     glEnable(GL_BLEND);
                                                     glBlendFunc(GL_ONE, GL_ZERO);
                                                     glDepthFunc(GL_LESS);
                                                     glBegin(GL_POINTS), point(), glEnd();
                                                   },
                                                   {{GL_POINTS, 2}}},
                                         BatchCase{"TenThousandLinesInTwoDraws",
                                                   [] {
                                                     glBegin(GL_LINES);
                                                     // 10000 lines are 20000 vertices: a full draw of
                                                     // 12288 and the remaining 7712. The bound is even,
                                                     // so no line is cut in two.
                                                     for (int i = 0; i < 10000; ++i) {
                                                       point(), point();
                                                     }
                                                     glEnd();
                                                   },
                                                   {{GL_LINES, 12288}, {GL_LINES, 7712}}},
                                         BatchCase{
                                             "FiveThousandQuadsInThreeDraws",
                                             [] {
                                               // 5000 quads are 30000 vertices, that is 12288 +
                                               // 12288 + 5424. The bound is a multiple of 6 as
                                               // well, so a split falls between quads.
                                               for (int i = 0; i < 5000; ++i) {
                                                 square();
                                               }
                                             },
                                             {{GL_TRIANGLES, 12288}, {GL_TRIANGLES, 12288}, {GL_TRIANGLES, 5424}}},
                                         BatchCase{"UnfinishedPrimitivesDrawNothing",
                                                   [] {
                                                     // Five vertices make one triangle, and the last two
                                                     // are dropped. The three-vertex quad, the
                                                     // single-vertex line and the single-vertex loop that
                                                     // follow add nothing, not even an empty draw.
                                                     glBegin(GL_TRIANGLES), point(), point(), point(), point(), point(),
                                                         glEnd();
                                                     glBegin(GL_QUADS), point(), point(), point(), glEnd();
                                                     glBegin(GL_LINES), point(), glEnd();
                                                     glBegin(GL_LINE_LOOP), point(), glEnd();
                                                   },
                                                   {{GL_TRIANGLES, 3}}}),
                         [](const testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// The batch and the buffer grow with the frame, and a larger frame after them still fits. A frame
// beyond one draw's bound arrives in draws of at most the bound, in the order given.
TEST_F(Layer, GrowsToAFrameOfAnySize) {
  constexpr std::size_t kBound = 12288;  // vertices one draw takes at most
  // The sizes go up and then down, so the layer has to draw correctly after growing. 100000 points
  // need nine draws: eight of 12288 and one of 1696.
  for (int count : {10, 100000, 1000}) {
    // Draws pile up in the record over the three counts, so the check starts at the first draw of
    // this one.
    const std::size_t before = draws().size();
    glBegin(GL_POINTS);
    for (int i = 0; i < count; ++i) {
      // The x of each point is its position in the sequence, so a lost, repeated or misplaced
      // point shows in the comparison. Floats hold whole numbers of this size exactly.
      glVertex3f(static_cast<float>(i), 0, 0);
    }
    glEnd();
    std::vector<float> given, drawn;
    for (int i = 0; i < count; ++i) {
      given.push_back(static_cast<float>(i));
    }
    for (std::size_t i = before; i < draws().size(); ++i) {
      EXPECT_LE(draws()[i].vertices.size(), kBound);
      for (const Vertex& v : draws()[i].vertices) {
        drawn.push_back(v.x);
      }
    }
    EXPECT_EQ(drawn, given) << count << " points";
  }
}

// ---- Primitive assembly -----------------------------------------------------------------------

std::vector<float> xs(const Draw& draw) {
  std::vector<float> values;
  for (const Vertex& v : draw.vertices) {
    values.push_back(v.x);
  }
  return values;
}

// Every mode as the batch draws it: points, lines or triangles, in GL's order of vertices. The
// vertices are given with x = 0, 1, 2, ... (NaN where one is not finite).
struct AssemblyCase {
  const char* name;
  GLenum mode;
  std::vector<float> given;      // x of each vertex given
  std::vector<float> assembled;  // x of each vertex drawn
};
void PrintTo(const AssemblyCase& c, std::ostream* out) { *out << c.name; }

class Assembly : public Layer, public testing::WithParamInterface<AssemblyCase> {};

TEST_P(Assembly, DrawsEachModeAsGLOrdersItsVertices) {
  glBegin(GetParam().mode);
  for (float x : GetParam().given) {
    glVertex3f(x, 0, 0);
  }
  glEnd();
  glBegin(GL_POINTS), point(), glEnd();  // something to draw, so that every case has a draw
  std::vector<float> drawn;
  for (const Draw& draw : draws()) {
    // Drops the extra point given above, which forms a draw of its own unless the case itself
    // draws points.
    if (draw.mode != GL_POINTS || GetParam().mode == GL_POINTS) {
      const std::vector<float> x = xs(draw);
      drawn.insert(drawn.end(), x.begin(), x.end());
    }
  }
  if (GetParam().mode == GL_POINTS) {
    // In the points case the extra point joins the same batch and is the last vertex drawn, so it
    // is taken off before comparing.
    drawn.pop_back();
  }
  EXPECT_EQ(drawn, GetParam().assembled);
}

// Only primitives that use a spoilt vertex go, except that a polygon goes whole. A strip's second
// triangle is written 2, 1, 3 so that it turns the same way as the first. A quad strip's first
// quad has the corners 0, 1, 3, 2 and so becomes 0, 1, 3 and 0, 3, 2. With vertex 2 spoilt, the
// quads 0, 1, 3, 2 and 2, 3, 5, 4 go and 4, 5, 7, 6 stays. The expected lists hold no NaN, as NaN
// never compares equal.
INSTANTIATE_TEST_SUITE_P(
    Modes, Assembly,
    testing::Values(
        AssemblyCase{"Points", GL_POINTS, {0, 1, kNaN, 3}, {0, 1, 3}},
        AssemblyCase{"QuadsOnTheDiagonalFromTheFirst", GL_QUADS, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
        AssemblyCase{"LineStrip", GL_LINE_STRIP, {0, 1, 2, 3}, {0, 1, 1, 2, 2, 3}},
        AssemblyCase{"LineStripSpoiltInTheMiddle", GL_LINE_STRIP, {0, 1, kNaN, 3, 4}, {0, 1, 3, 4}},
        AssemblyCase{"LineLoopClosed", GL_LINE_LOOP, {0, 1, 2, 3}, {0, 1, 1, 2, 2, 3, 3, 0}},
        AssemblyCase{"LineLoopOfTwoBothWays", GL_LINE_LOOP, {0, 1}, {0, 1, 1, 0}},
        AssemblyCase{"LineLoopOfOneNothing", GL_LINE_LOOP, {0}, {}},
        AssemblyCase{"TriangleStripTurnedAlike", GL_TRIANGLE_STRIP, {0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        AssemblyCase{
            "TriangleStripSpoiltOnlyWhereItsVertexIs", GL_TRIANGLE_STRIP, {0, 1, 2, 3, kNaN, 5}, {0, 1, 2, 2, 1, 3}},
        AssemblyCase{"TriangleStripOfTwoNothing", GL_TRIANGLE_STRIP, {0, 1}, {}},
        AssemblyCase{"TriangleFanFromTheFirst", GL_TRIANGLE_FAN, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        AssemblyCase{"TriangleFanSpoiltOnlyWhereItsVertexIs", GL_TRIANGLE_FAN, {0, kNaN, 2, 3}, {0, 2, 3}},
        AssemblyCase{"PolygonAsAFan", GL_POLYGON, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        AssemblyCase{"PolygonSpoiltWhole", GL_POLYGON, {0, 1, 2, kNaN, 4}, {}},
        AssemblyCase{"PolygonOfTwoNothing", GL_POLYGON, {0, 1}, {}},
        AssemblyCase{"QuadStripAsGLNumbersIt", GL_QUAD_STRIP, {0, 1, 2, 3, 4, 5}, {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}},
        AssemblyCase{
            "QuadStripSpoiltOnlyWhereItsVertexIs", GL_QUAD_STRIP, {0, 1, kNaN, 3, 4, 5, 6, 7}, {4, 5, 7, 4, 7, 6}},
        AssemblyCase{"QuadStripOfThreeNothing", GL_QUAD_STRIP, {0, 1, 2}, {}}),
    [](const testing::TestParamInfo<AssemblyCase>& info) { return std::string(info.param.name); });

// A primitive with a corner at infinity or NaN is left out whole; the others of the frame stay.
TEST_F(Layer, LeavesOutPrimitivesWithNonFiniteVertices) {
  glBegin(GL_QUADS);
  glVertex3f(0, 0, 0), glVertex3f(1, 0, 0), glVertex3f(1, 1, 0), glVertex3f(0, 1, 0);
  glVertex3f(kInf, kInf, 0), glVertex3f(kInf, -kInf, 0), glVertex3f(-kInf, -kInf, 0), glVertex3f(-kInf, kInf, 0);
  // Only the z of the last corner is NaN, so checking x and y alone would let this quad through.
  glVertex3f(2, 0, 0), glVertex3f(3, 0, 0), glVertex3f(3, 1, 0), glVertex3f(2, 1, kNaN);
  glVertex3f(4, 0, 0), glVertex3f(5, 0, 0), glVertex3f(5, 1, 0), glVertex3f(4, 1, 0);
  glEnd();
  glBegin(GL_LINES);
  glVertex3f(0, 0, 0), glVertex3f(kInf, 0, 0);
  glVertex3f(6, 0, 0), glVertex3f(7, 0, 0);
  glEnd();
  ASSERT_EQ(draws().size(), 2u);
  // The first and the fourth quad are left, each as corners 0, 1, 2 and 0, 2, 3; the fourth gives
  // x = 4, 5, 5 and 4, 5, 4.
  EXPECT_EQ(xs(draws()[0]), (std::vector<float>{0, 1, 1, 0, 1, 0, 4, 5, 5, 4, 5, 4}));
  EXPECT_EQ(xs(draws()[1]), (std::vector<float>{6, 7}));
}

// ---- Colour and texture coordinates ------------------------------------------------------------

TEST_F(Layer, StartsWithWhiteAndTextureCoordinateZero) {
  glBegin(GL_POINTS), point(), glEnd();
  const Vertex v = draws().at(0).vertices.at(0);
  EXPECT_EQ((std::vector<float>{v.r, v.g, v.b, v.a, v.s, v.t}), (std::vector<float>{1, 1, 1, 1, 0, 0}));
}

// GL 1.1 keeps the current colour as given and clamps it only before interpolation: the vertex
// carries it unclamped and the program's vertex shader clamps it (the pictures show the result).
TEST_F(Layer, KeepsColoursAsGivenAndClampsThemInTheShader) {
  // One component above 1, one within the range and two infinite: clamping at glColor4f would
  // change three of the four. Infinite colours do not make a vertex count as non-finite, as the
  // point below is still drawn.
  glColor4f(2, 0.25f, -kInf, kInf);
  GLfloat current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ((std::vector<float>(current, current + 4)), (std::vector<float>{2, 0.25f, -kInf, kInf}));
  glBegin(GL_POINTS), point(), glEnd();
  const Vertex v = draws().at(0).vertices.at(0);
  EXPECT_EQ((std::vector<float>{v.r, v.g, v.b, v.a}), (std::vector<float>{2, 0.25f, -kInf, kInf}));
  EXPECT_TRUE(drawnWith("clamp(a_color, 0.0, 1.0)"));
}

// Each vertex keeps the colour and texture coordinate current when it was given.
TEST_F(Layer, GivesEachVertexTheCurrentColourAndTextureCoordinate) {
  glBegin(GL_LINES);
  glColor3f(0.25f, 0, 0), glTexCoord2f(1, 0), glVertex3f(0, 0, 0);
  glColor3f(0, 0.5f, 0), glTexCoord2f(0, 1), glVertex3f(1, 0, 0);
  glEnd();
  const auto& v = draws().at(0).vertices;
  EXPECT_EQ((std::vector<float>{v[0].r, v[0].g, v[0].s, v[0].t}), (std::vector<float>{0.25f, 0, 1, 0}));
  EXPECT_EQ((std::vector<float>{v[1].r, v[1].g, v[1].s, v[1].t}), (std::vector<float>{0, 0.5f, 0, 1}));
}

// Flat shading: a line takes its second vertex's colour, a quad its fourth, the closing line of
// a loop its first.
TEST_F(Layer, ShadesFlatWithTheColourGLNames) {
  // The layer has to write the flat colour into the vertices itself: once a quad is split into
  // triangles or a loop into lines, the GL no longer knows which vertex of the original primitive
  // gave the colour.
  glShadeModel(GL_FLAT);
  glBegin(GL_QUADS);
  for (float red : {0.1f, 0.2f, 0.3f, 0.4f}) {
    glColor3f(red, 0, 0), point();
  }
  glEnd();
  glBegin(GL_LINE_LOOP);
  for (float red : {0.5f, 0.6f, 0.7f}) {
    glColor3f(red, 0, 0), point();
  }
  glEnd();
  ASSERT_EQ(draws().size(), 2u);  // the loop's lines are a second draw, after the triangles
  auto reds = [](const Draw& draw) {
    std::vector<float> values;
    for (const Vertex& v : draw.vertices) {
      values.push_back(v.r);
    }
    return values;
  };
  // Both triangles of the quad carry the fourth colour in all their corners, so interpolating
  // between them gives that same colour everywhere.
  EXPECT_EQ(reds(draws()[0]), (std::vector<float>{0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}));
  EXPECT_EQ(reds(draws()[1]), (std::vector<float>{0.6f, 0.6f, 0.7f, 0.7f, 0.5f, 0.5f}));
}

// ---- Texturing ----------------------------------------------------------------------------------

struct TexturingCase {
  const char* name;
  std::function<void()> setUp;
  bool textured;  // whether the draw samples the texture
};
void PrintTo(const TexturingCase& c, std::ostream* out) { *out << c.name; }

class Texturing : public Layer, public testing::WithParamInterface<TexturingCase> {};

// A 2 x 2 RGBA image: red, green, blue, white, all opaque.
const unsigned char kTexels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// Acts on the texture bound at the moment. GL's initial minification filter needs mipmaps, so a
// texture with a single level is incomplete and is not sampled until this is called.
void linearFilters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}
// Gives the texture bound at the moment its base level only, so linearFilters() is needed too
// before the texture is complete.
void image() { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels); }

TEST_P(Texturing, SamplesOnlyAnEnabledCompleteTexture) {
  GetParam().setUp();
  glBegin(GL_POINTS), point(), glEnd();
  // Called for its flush: the program is chosen when the batch is drawn, and drawnWith() looks at
  // the one in use.
  draws();
  EXPECT_EQ(drawnWith("#define TEXTURED"), GetParam().textured);
}

INSTANTIATE_TEST_SUITE_P(
    BoundTextures, Texturing,
    testing::Values(TexturingCase{"EmptyDefaultTexture",
                                  [] {
                                    glEnable(GL_TEXTURE_2D);
                                    linearFilters();
                                  },
                                  false},
                    TexturingCase{"EmptyNamedTexture",
                                  [] {
                                    glEnable(GL_TEXTURE_2D);
                                    glBindTexture(GL_TEXTURE_2D, 6);
                                    linearFilters();
                                  },
                                  false},
                    TexturingCase{"WithAnImage",
                                  [] {
                                    glEnable(GL_TEXTURE_2D);
                                    linearFilters();
                                    image();
                                  },
                                  true},
                    TexturingCase{"WithAnImageButTexturingOff",
                                  [] {
                                    linearFilters();
                                    image();
                                  },
                                  false},
                    TexturingCase{"MipmapFilterWithoutMipmaps",  // GL's initial minification filter
                                  [] {
                                    // The image is there but the filters are left as they start,
                                    // so the texture lacks the mipmaps it needs and the draw is
                                    // untextured.
                                    glEnable(GL_TEXTURE_2D);
                                    image();
                                  },
                                  false},
                    TexturingCase{"ImageOnAnotherTexture",
                                  [] {
                                    glEnable(GL_TEXTURE_2D);
                                    GLuint names[2];
                                    glGenTextures(2, names);
                                    glBindTexture(GL_TEXTURE_2D, names[0]);
                                    linearFilters();
                                    image();
                                    // The first texture is complete, but the draw uses this one,
                                    // which has filters and no image. Completeness must be kept
                                    // for each texture and not once for the layer.
                                    glBindTexture(GL_TEXTURE_2D, names[1]);
                                    linearFilters();
                                  },
                                  false}),
    [](const testing::TestParamInfo<TexturingCase>& info) { return std::string(info.param.name); });

// The alpha test: a draw is tested only when GL 1.1 would test it, each function with a program
// of its own (which fragments each one passes is shown on the real GL by the conformance scenes).
struct AlphaCase {
  GLenum func;
  bool enabled;
  bool tested;  // whether the draw's program holds an alpha test
};
void PrintTo(const AlphaCase& c, std::ostream* out) { *out << "func " << c.func << (c.enabled ? " on" : " off"); }

class AlphaTest : public Layer, public testing::WithParamInterface<AlphaCase> {};

TEST_P(AlphaTest, TestsWhatGLWould) {
  // The function is set even where the test stays off, so the last case shows that setting it
  // alone does not make a draw tested.
  glAlphaFunc(GetParam().func, 0.7f);
  if (GetParam().enabled) {
    glEnable(GL_ALPHA_TEST);
  }
  glBegin(GL_POINTS), point(), glEnd();
  draws();
  // Stops the test on a mismatch, as uniform() below would throw if the program had no alpha test
  // and the reference was never sent.
  ASSERT_EQ(drawnWith("#define ALPHA_TEST"), GetParam().tested);
  if (GetParam().tested) {
    EXPECT_EQ(uniform("u_alphaReference"), std::vector<float>{178});  // in 8-bit steps: 178.5 to even
  }
}

// GL_ALWAYS lets every fragment through, so it needs no test in the program even when the alpha
// test is on.
INSTANTIATE_TEST_SUITE_P(Functions, AlphaTest,
                         testing::Values(AlphaCase{GL_GREATER, true, true}, AlphaCase{GL_GEQUAL, true, true},
                                         AlphaCase{GL_LESS, true, true}, AlphaCase{GL_LEQUAL, true, true},
                                         AlphaCase{GL_EQUAL, true, true}, AlphaCase{GL_NOTEQUAL, true, true},
                                         AlphaCase{GL_NEVER, true, true}, AlphaCase{GL_ALWAYS, true, false},
                                         AlphaCase{GL_GREATER, false, false}));

// Each function's test is compiled into its own program, made once and used again when the
// function comes back, its reference sent again when it changed meanwhile.
TEST_F(Layer, CompilesEachAlphaFunctionOnce) {
  glEnable(GL_ALPHA_TEST);
  // A set, so two functions that were compiled to the same define line would make it smaller than
  // the list of functions.
  std::set<std::string> tests;
  // GL_ALWAYS is left out because it gives no alpha test in the program. The order matters: the
  // program of GL_LESS is looked up below by its place in this list.
  const GLenum functions[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
  for (const GLenum func : functions) {
    glAlphaFunc(func, 0.5f);
    glBegin(GL_POINTS), point(), glEnd();
    draws();
    const std::string& source = captured.programSources.at(captured.programInUse);
    const std::size_t at = source.find("#define ALPHA_TEST");
    ASSERT_NE(at, std::string::npos) << "func " << func;
    // Cuts out the define's line, from its start up to the line break, so that each function is
    // told apart by what follows the name.
    tests.insert(source.substr(at, source.find('\n', at) - at));
  }
  EXPECT_EQ(tests.size(), std::size(functions));
  EXPECT_EQ(captured.programsMade, static_cast<int>(std::size(functions)));
  const GLuint lessProgram = 2;  // made second
  glAlphaFunc(GL_LESS, 0.7f);
  glBegin(GL_POINTS), point(), glEnd();
  draws();
  // Coming back to GL_LESS must find the program made earlier, so the count stays at seven. The
  // new reference must still be sent: 0.7 gives 178 where 0.5 gave 128.
  EXPECT_EQ(captured.programsMade, static_cast<int>(std::size(functions)));
  EXPECT_EQ(captured.programInUse, lessProgram);
  EXPECT_EQ(uniform("u_alphaReference"), std::vector<float>{178});
}

// GL 1.1 compares the alpha with the reference in the colour buffer's fixed point: the reference
// is clamped and taken to the nearest of 255 steps, ties to even as in Mesa.
TEST_F(Layer, TakesTheAlphaReferenceToEightBitSteps) {
  // The first two references are clamped to 1 and 0 before scaling. The other two fall halfway
  // between steps: 127.5 goes up to 128 and 178.5 down to 178, as ties go to the even number.
  for (const auto& [reference, steps] : {std::pair{1.5f, 255.0f}, {-1.0f, 0.0f}, {0.5f, 128.0f}, {0.7f, 178.0f}}) {
    glAlphaFunc(GL_GREATER, reference);
    glEnable(GL_ALPHA_TEST);
    glBegin(GL_POINTS), point(), glEnd();
    draws();
    EXPECT_EQ(uniform("u_alphaReference"), std::vector<float>{steps}) << "reference " << reference;
  }
}

// Rows of a 2 x 2 RGB image start at multiples of the unpack alignment; the GL gets them packed.
TEST_F(Layer, ReadsImageRowsAtTheUnpackAlignment) {
  // A row has 2 * 3 = 6 bytes, and GL's initial alignment of 4 makes the next row start at byte 8,
  // so bytes 6 and 7 are padding that must not reach the GL.
  const unsigned char padded[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};  // 4-byte rows
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, padded);
  const unsigned char packed[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // With an alignment of 1 the rows follow each other directly, so the second image is given with
  // no padding and must come out the same as the first.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, packed);
  // There has been no draw so far, so this also shows that glTexImage2D hands its image to the GL
  // at once.
  ASSERT_EQ(captured.uploads.size(), 2u);
  const std::vector<unsigned char> expected(std::begin(packed), std::end(packed));
  EXPECT_EQ(captured.uploads[0].pixels, expected);
  EXPECT_EQ(captured.uploads[1].pixels, expected);
  EXPECT_EQ(captured.uploads[1].format, static_cast<GLenum>(GL_RGB));
}

// ---- Matrices -----------------------------------------------------------------------------------

// Where the model-view-projection uniform takes the point (x, y, z, 1), as clip coordinates.
std::vector<double> transformed(const std::vector<float>& m, double x, double y, double z) {
  std::vector<double> clip(4);
  for (int row = 0; row < 4; ++row) {
    // The matrix is stored by columns, so the element in a given row and column is at 4 * column +
    // row. The last column is added as it stands because w is 1.
    clip[static_cast<std::size_t>(row)] =
        m[static_cast<std::size_t>(row)] * x + m[static_cast<std::size_t>(4 + row)] * y +
        m[static_cast<std::size_t>(8 + row)] * z + m[static_cast<std::size_t>(12 + row)];
  }
  return clip;
}

TEST_F(Layer, TransformsByProjectionTimesModelView) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(90, 2, 1, 3);  // cot(45°) = 1, over the aspect 2 for x; depths 1 and 3 go to -1 and 1
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0, 0, -2);
  glRotated(90, 0, 0, 5);  // a quarter turn about z, x towards y (the axis is normalised)
  glBegin(GL_POINTS), point(), glEnd();
  draws();
  const std::vector<float>& m = uniform("u_modelViewProjection");

  struct Case {
    double x, y, z;            // the vertex
    std::vector<double> clip;  // where it lands
  };
  // (1, 0, 0) turns to (0, 1, -2) in the eye and (0, -1, 0) to (1, 0, -2); at depth 2 the clip
  // z is -(3 + 1) / 2 * -2 - 2 * 3 * 1 / 2 = 1 and w is 2.
  for (const Case& c : {Case{1, 0, 0, {0, 1, 1, 2}}, Case{0, -1, 0, {0.5, 0, 1, 2}}}) {
    const std::vector<double> clip = transformed(m, c.x, c.y, c.z);
    for (std::size_t i = 0; i < 4; ++i) {
      // The tolerance covers the rounding of the quarter turn's sine and cosine and of the float
      // uniform.
      EXPECT_NEAR(clip[i], c.clip[i], 1e-6) << "vertex (" << c.x << ", " << c.y << ", " << c.z << "), component " << i;
    }
  }
}

// ---- Fixed-function state on the GL ------------------------------------------------------------

// Blending and the depth test are the GL's own; the alpha test and texturing live in the
// programs, so the GL never sees them (ES has neither).
TEST_F(Layer, HandsBlendingAndTheDepthTestToTheGL) {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_BLEND);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_POINTS), point(), glEnd();
  draws();
  // Compares the whole map, so an alpha test or texturing passed on to the GL would fail here just
  // as a missing capability would. Culling and the scissor test are expected too, sent as off
  // though the test never set them.
  EXPECT_EQ(captured.enabled,
            (std::map<GLenum, bool>{
                {GL_BLEND, true}, {GL_DEPTH_TEST, true}, {GL_CULL_FACE, false}, {GL_SCISSOR_TEST, false}}));
  EXPECT_EQ(captured.blendFunc[0], static_cast<GLenum>(GL_SRC_ALPHA));
  EXPECT_EQ(captured.blendFunc[1], static_cast<GLenum>(GL_ONE));
  EXPECT_EQ(captured.depthFunc, static_cast<GLenum>(GL_LEQUAL));

  glDisable(GL_BLEND);
  // Read without a draw in between, so the layer must pass the change on inside glDisable and not
  // wait for the next batch.
  EXPECT_FALSE(captured.enabled.at(GL_BLEND));
}

// ---- Matrix stacks and the state read back -------------------------------------------------------

// A pop gives back the matrix of the push, in its own mode's stack, and what glGet answers shows it.
TEST_F(Layer, PopsBackToThePushedMatrixOfEachMode) {
  auto matrix = [](GLenum pname) {
    GLfloat m[16];
    glGetFloatv(pname, m);
    return std::vector<float>(m, m + 16);
  };
  glTranslatef(1, 2, 3);
  const std::vector<float> translated = matrix(GL_MODELVIEW_MATRIX);
  glPushMatrix();
  // Changes the model-view matrix above the pushed copy, so the pop below has something to undo.
  glScalef(2, 2, 2);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // Over the identity this gives 2 / (2 - 0) = 1 for the x and y scale, -2 / (1 + 1) = -1 for z,
  // and a shift of -(2 + 0) / (2 - 0) = -1 in x and y. The shift in z is zero, and a negative zero
  // compares equal to it.
  glOrtho(0, 2, 0, 2, -1, 1);
  EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}));
  glPopMatrix();
  EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  glMatrixMode(GL_MODELVIEW);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  // One pushed matrix over the one that is always there. The projection stack has already been
  // popped, so a stack shared by the two modes would answer 1.
  EXPECT_EQ(depth, 2);
  glPopMatrix();
  EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), translated);
  glBegin(GL_POINTS), glVertex3f(0, 0, 0), glEnd();
  draws();
  EXPECT_EQ(uniform("u_modelViewProjection"), translated);  // the projection popped back to the identity
}

// glGet answers the state the layer keeps, in each type GL converts it to.
TEST_F(Layer, AnswersGlGetWithTheStateItKeeps) {
  glColor4f(1, 0.5f, 0, 0.25f);
  glTexCoord2f(0.5f, 2);
  glLineWidth(3);
  glEnable(GL_CULL_FACE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(1, 2, 30, 40);
  GLint colour[4], viewport[4], source = 0;
  glGetIntegerv(GL_CURRENT_COLOR, colour);  // [0, 1] onto the whole range of an integer
  EXPECT_EQ(colour[0], 2147483647);
  // 0.25 * 2147483647 is 536870911.75, which rounds to 536870912. Other state, such as the
  // viewport below, is returned without this scaling.
  EXPECT_EQ(colour[3], 536870912);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)), (std::vector<GLint>{1, 2, 30, 40}));
  glGetIntegerv(GL_BLEND_SRC, &source);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  GLfloat texCoord[4], width = 0;
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
  // glTexCoord2f gives two components; GL fills the third with 0 and the fourth with 1.
  EXPECT_EQ((std::vector<float>(texCoord, texCoord + 4)), (std::vector<float>{0.5f, 2, 0, 1}));
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 3);
  // Each variable starts as the opposite of the expected answer, so a query that writes nothing
  // cannot pass.
  GLboolean culled = GL_FALSE, blended = GL_TRUE;
  glGetBooleanv(GL_CULL_FACE, &culled);
  glGetBooleanv(GL_BLEND, &blended);
  EXPECT_EQ(culled, GL_TRUE);
  EXPECT_EQ(blended, GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
}

// ---- Memory and texture names -------------------------------------------------------------------

// What the heap holds in use, bytes (mapped blocks included: a large batch is one). Under
// AddressSanitizer the allocator is the sanitizer's own, which keeps its own count.
#ifdef UNDER_ADDRESS_SANITIZER
std::size_t heapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Adds the blocks in the allocator's arenas and those mapped separately. Leaving out the second
  // would miss a large batch, and the memory test would see no growth.
  return info.uordblks + info.hblkhd;
}
#endif

// One frame of ten million vertices, then small frames: the batch and the vertex buffer are
// given back once the small frames have gone on for a while.
TEST_F(Layer, GivesMemoryBackAfterAnOutsizedFrame) {
  static GLsizeiptr bufferBytes, drawn;  // the GL's buffer and the latest draw, kept as sizes only
  // The three replaced entries keep sizes only. The capturing backend would itself store and
  // decode ten million vertices, and the heap figures would then measure the test and not the
  // layer.
  backendUnderTest.bufferData = [](GLenum, GLsizeiptr size, const void*, GLenum) { bufferBytes = size; };
  backendUnderTest.bufferSubData = [](GLenum, GLintptr, GLsizeiptr, const void*) {};
  backendUnderTest.drawArrays = [](GLenum, GLint, GLsizei count) { drawn = count; };
  portableGl::useBackend(backendUnderTest);
  auto frame = [](int vertices) {
    glBegin(GL_POINTS);
    for (int i = 0; i < vertices; ++i) {
      glVertex3f(0, 0, 0);
    }
    glEnd();
    portableGl::flush();
  };
  // A small frame first, so that the program, the buffer and the smallest batch already exist when
  // the starting figure is taken.
  frame(100);
  const std::size_t before = heapInUse();
  frame(10'000'000);
  // 10 million vertices of 40 bytes are 400 MB, so the bound leaves some room. It is measured
  // after the flush, so the layer is expected to hold on to the memory at first, in case more
  // large frames follow.
  EXPECT_GT(heapInUse(), before + 300'000'000);  // 40 bytes a vertex
  // The memory need not come back at the first small frame, only within these 300.
  for (int i = 0; i < 300; ++i) {
    frame(100);
  }
  EXPECT_LT(heapInUse(), before + 1'000'000);
  EXPECT_LT(bufferBytes, 1'000'000);  // the GL's buffer made again, small
  frame(1000);
  // `drawn` holds the count of the latest draw only, so the thousand points must arrive in a
  // single draw after the batch has shrunk.
  EXPECT_EQ(drawn, 1000);
}

// A backend that asks for it gets a fresh store for every upload, as large as the buffer is;
// another makes its store only when the buffer grows.
TEST_F(Layer, GivesEachUploadAFreshStoreWhereTheBackendAsks) {
  static std::vector<GLsizeiptr> stores;  // the size of each glBufferData, all with no data
  // The original capturing function, which the replacement below still calls. Without it the
  // recorded buffer would keep its old size, and bufferSubData would report uploads beyond it.
  // Both variables are static because the lambda captures nothing.
  static decltype(backendUnderTest.bufferData) capture = backendUnderTest.bufferData;
  for (const bool fresh : {false, true}) {
    stores.clear();
    // Set before useBackend, so the layer is handed the new value together with the replaced
    // function.
    backendUnderTest.freshStoreEachUpload = fresh;
    backendUnderTest.bufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
      EXPECT_EQ(data, nullptr);
      stores.push_back(size);
      capture(target, size, data, usage);
    };
    // Also makes the layer start over without a store: the second round expects 65536 first,
    // although the round before it ended with a store of 262144.
    portableGl::useBackend(backendUnderTest);
    // Ten vertices take 400 bytes and fit in the 65536-byte store. 5000 take 200000 bytes and need
    // the one of 262144, so both rounds see that size for the third frame.
    for (const int vertices : {10, 10, 5000}) {  // the third frame outgrows the first store
      glBegin(GL_POINTS);
      for (int i = 0; i < vertices; ++i) {
        point();
      }
      glEnd();
      draws();
    }
    const std::vector<GLsizeiptr> expected =
        fresh ? std::vector<GLsizeiptr>{65536, 65536, 262144} : std::vector<GLsizeiptr>{65536, 262144};
    EXPECT_EQ(stores, expected) << (fresh ? "fresh stores" : "stores made as needed");
  }
}

// Names bound without being generated, generated names, deleted names: each keeps its own
// texture (a draw is textured only with one that has an image), and deleting names that hold no
// texture touches nothing on the GL.
TEST_F(Layer, KeepsEveryTextureUnderItsName) {
  static std::vector<GLuint> deleted;
  deleted.clear();
  backendUnderTest.deleteTextures = [](GLsizei n, const GLuint* names) {
    deleted.insert(deleted.end(), names, names + n);
  };
  portableGl::useBackend(backendUnderTest);
  glEnable(GL_TEXTURE_2D);
  constexpr GLuint kNames = 2000;  // names 2, 4, ... bound in turn; every third given an image
  // The names bound are even, so those with an image are the multiples of 6.
  auto hasImage = [](GLuint name) { return name % 3 == 0; };
  for (GLuint name = 2; name <= 2 * kNames; name += 2) {
    glBindTexture(GL_TEXTURE_2D, name);
    linearFilters();
    if (hasImage(name)) {
      image();
    }
  }
  GLuint generated[2];
  glGenTextures(2, generated);
  EXPECT_EQ((std::vector<GLuint>(generated, generated + 2)), (std::vector<GLuint>{1, 3}));  // 2 is bound already
  // Names 1 and 3 were generated but never bound, and 99999 was neither, so none of them has a
  // texture on the GL to delete.
  const GLuint never[] = {1, 3, 99999};
  glDeleteTextures(3, never);
  EXPECT_TRUE(deleted.empty());
  // 6 has an image, while 4000 has none but was bound, and binding alone makes a texture. The GL
  // must therefore be asked to delete both.
  const GLuint some[] = {6, 2 * kNames};  // the last is bound: the binding falls back to the default
  glDeleteTextures(2, some);
  EXPECT_EQ(deleted.size(), 2u);
  EXPECT_EQ(glIsTexture(6), GL_FALSE);
  EXPECT_EQ(glIsTexture(12), GL_TRUE);
  // Starts at a value that is no texture name, so the 0 expected below must come from the query.
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // Steps of 74 leave the remainders 2, 1, 0 in turn when divided by 3 (8, 82, 156), so textures
  // with and without an image are both met. The deleted names 6 and 4000 are never reached.
  for (GLuint name = 8; name < 2 * kNames; name += 2 * 37) {
    glBindTexture(GL_TEXTURE_2D, name);
    glBegin(GL_POINTS), point(), glEnd();
    draws();
    EXPECT_EQ(drawnWith("#define TEXTURED"), hasImage(name)) << "texture " << name;
  }
}

// ---- Errors -----------------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::function<void()> calls;
  GLenum error;
};
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class Errors : public Layer, public testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, SetsTheErrorARealGLWould) {
  GetParam().calls();
  // The expected error must be the first one set, as GL keeps an error until it is read and
  // ignores later ones. A case that needs several calls must therefore not fail earlier in another
  // way.
  EXPECT_EQ(glGetError(), GetParam().error);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // read once, then cleared
}

// Between glBegin and glEnd the call is refused and the primitive goes on.
void insideBegin(const std::function<void()>& call) {
  // The calls tested this way are valid elsewhere, so being between glBegin and glEnd is what
  // makes them fail. The closing glEnd must still be accepted, or the primitive would have been
  // lost.
  glBegin(GL_POINTS);
  call();
  glEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Errors,
    testing::Values(
        ErrorCase{"NoSuchPrimitive", [] { glBegin(GL_POLYGON + 1); }, GL_INVALID_ENUM},
        ErrorCase{"CapabilityNotDrawnHere", [] { glEnable(GL_LIGHTING); }, GL_INVALID_ENUM},
        ErrorCase{"TextureMatrix", [] { glMatrixMode(GL_TEXTURE); }, GL_INVALID_ENUM},
        ErrorCase{"BlendFactorGL11LacksAsSource", [] { glBlendFunc(GL_SRC_COLOR, GL_ONE); }, GL_INVALID_ENUM},
        ErrorCase{"NoComparison", [] { glDepthFunc(GL_ONE); }, GL_INVALID_ENUM},
        ErrorCase{"HintOfNothing", [] { glHint(GL_TEXTURE_2D, GL_NICEST); }, GL_INVALID_ENUM},
        ErrorCase{"TextureTarget", [] { glBindTexture(GL_TEXTURE_1D, 1); }, GL_INVALID_ENUM},
        ErrorCase{"TextureFilter", [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_REPEAT); },
                  GL_INVALID_ENUM},
        ErrorCase{"ImageType", [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_FLOAT, nullptr); },
                  GL_INVALID_ENUM},
        ErrorCase{"ImageNotAPowerOfTwo",
                  [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr); },
                  GL_INVALID_VALUE},
        ErrorCase{"ImageBorder",
                  [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, nullptr); },
                  GL_INVALID_VALUE},
        ErrorCase{"UnpackAlignment", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 3); }, GL_INVALID_VALUE},
        ErrorCase{"NegativeViewport", [] { glViewport(0, 0, -1, 1); }, GL_INVALID_VALUE},
        ErrorCase{"ClearOfNoBuffer", [] { glClear(0x1); }, GL_INVALID_VALUE},
        ErrorCase{"NoSuchFace", [] { glCullFace(GL_LEFT); }, GL_INVALID_ENUM},
        ErrorCase{"NoSuchWinding", [] { glFrontFace(GL_FRONT); }, GL_INVALID_ENUM},
        ErrorCase{"StateNotKeptHere",
                  [] {
                    GLint v[4];
                    glGetIntegerv(GL_LIGHT0, v);
                  },
                  GL_INVALID_ENUM},
        ErrorCase{"NoSuchString", [] { EXPECT_EQ(glGetString(GL_BLEND), nullptr); }, GL_INVALID_ENUM},
        ErrorCase{"PointOfNoSize", [] { glPointSize(0); }, GL_INVALID_VALUE},
        ErrorCase{"LineOfNegativeWidth", [] { glLineWidth(-1); }, GL_INVALID_VALUE},
        ErrorCase{"NegativeScissor", [] { glScissor(0, 0, 1, -1); }, GL_INVALID_VALUE},
        ErrorCase{"FlatOrthoBox", [] { glOrtho(0, 0, 0, 1, -1, 1); }, GL_INVALID_VALUE},
        ErrorCase{"FrustumNearPlaneAtTheEye", [] { glFrustum(-1, 1, -1, 1, 0, 10); }, GL_INVALID_VALUE},
        ErrorCase{"DeleteANegativeCount", [] { glDeleteTextures(-1, nullptr); }, GL_INVALID_VALUE},
        ErrorCase{"PushBeyondTheStack",
                  [] {
                    // The stack starts with one matrix on it, so a stack of 32 takes 31 pushes and
                    // the 32nd overflows. GL promises a depth of at least 32 for the model-view
                    // mode.
                    for (int i = 0; i < 32; ++i) {
                      glPushMatrix();
                    }
                  },
                  GL_STACK_OVERFLOW},
        ErrorCase{"PopTheLastMatrix", [] { glPopMatrix(); }, GL_STACK_UNDERFLOW},
        ErrorCase{"EachModeItsOwnStack",
                  [] {
                    // The push goes to the model-view stack and the pop to the projection stack,
                    // which still has its single matrix. With one shared stack the pop would
                    // succeed.
                    glPushMatrix();
                    glMatrixMode(GL_PROJECTION);
                    glPopMatrix();
                  },
                  GL_STACK_UNDERFLOW},
        ErrorCase{"PushInsideBegin", [] { insideBegin([] { glPushMatrix(); }); }, GL_INVALID_OPERATION},
        ErrorCase{"GetInsideBegin",
                  [] {
                    insideBegin([] {
                      GLfloat m[16];
                      glGetFloatv(GL_MODELVIEW_MATRIX, m);
                    });
                  },
                  GL_INVALID_OPERATION},
        ErrorCase{"EndWithoutBegin", [] { glEnd(); }, GL_INVALID_OPERATION},
        ErrorCase{"BeginInsideBegin", [] { insideBegin([] { glBegin(GL_POINTS); }); }, GL_INVALID_OPERATION},
        ErrorCase{"EnableInsideBegin", [] { insideBegin([] { glEnable(GL_BLEND); }); }, GL_INVALID_OPERATION},
        ErrorCase{"ClearInsideBegin", [] { insideBegin([] { glClear(GL_COLOR_BUFFER_BIT); }); }, GL_INVALID_OPERATION},
        ErrorCase{"MatrixInsideBegin", [] { insideBegin([] { glRotated(1, 0, 0, 1); }); }, GL_INVALID_OPERATION},
        ErrorCase{"BindInsideBegin", [] { insideBegin([] { glBindTexture(GL_TEXTURE_2D, 0); }); },
                  GL_INVALID_OPERATION},
        ErrorCase{"ViewportInsideBegin", [] { insideBegin([] { glViewport(0, 0, 1, 1); }); }, GL_INVALID_OPERATION},
        ErrorCase{"GetErrorInsideBegin", [] { insideBegin([] { glGetError(); }); }, GL_INVALID_OPERATION},
        ErrorCase{"TheFirstOfTwo",
                  [] {
                    // The stray glEnd sets GL_INVALID_OPERATION, and the unknown capability after
                    // it would set GL_INVALID_ENUM. The first must be the one reported.
                    glEnd();
                    glEnable(GL_LIGHTING);
                  },
                  GL_INVALID_OPERATION},
        ErrorCase{"NoneForWhatTheProgramsCall",
                  [] {
                    // A single refused call anywhere in this sequence makes the case fail, so it
                    // also serves as a list of what the layer has to accept. Drawing is checked
                    // elsewhere.
                    glClearColor(0, 0, 0, 0), glClearDepth(1.0), glDepthFunc(GL_LEQUAL), glEnable(GL_DEPTH_TEST);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE), glEnable(GL_BLEND), glDisable(GL_BLEND);
                    glAlphaFunc(GL_GREATER, 0.7f), glEnable(GL_ALPHA_TEST), glShadeModel(GL_SMOOTH);
                    glEnable(GL_TEXTURE_2D), linearFilters();
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                    for (GLenum hint : {GL_FOG_HINT, GL_LINE_SMOOTH_HINT, GL_PERSPECTIVE_CORRECTION_HINT,
                                        GL_POINT_SMOOTH_HINT, GL_POLYGON_SMOOTH_HINT}) {
                      glHint(hint, GL_NICEST);
                    }
                    glColorMaterial(GL_FRONT_AND_BACK, GL_SPECULAR);
                    glViewport(0, 0, 300, 300), glMatrixMode(GL_PROJECTION), glLoadIdentity();
                    gluPerspective(45, 1, 0.01, 100), glMatrixMode(GL_MODELVIEW);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT), glLoadIdentity();
                    glTranslated(0, 0, -50), glRotated(0.5, 0, 1, 0), glRotated(1.6, 1, 0, 1);
                    GLuint name;
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1), glGenTextures(1, &name), glBindTexture(GL_TEXTURE_2D, name);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
                    // square() binds texture 0 first, so the new image's texture is no longer
                    // bound for this draw.
                    square();
                    glBegin(GL_POINTS), glColor3f(1, 0, 0), glTexCoord2f(0, 0), glVertex3f(0, 0, 0), glEnd();
                  },
                  GL_NO_ERROR},
        ErrorCase{"NoneForWhatALearnerCalls",
                  [] {
                    // The projections are multiplied onto one another without a reset in between;
                    // the resulting matrix does not matter, as only errors are looked at.
                    glMatrixMode(GL_PROJECTION), glLoadIdentity(), glOrtho(-1, 1, -1, 1, -1, 1);
                    gluOrtho2D(0, 300, 0, 300), glFrustum(-1, 1, -1, 1, 1, 10), glMatrixMode(GL_MODELVIEW);
                    gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0), glPushMatrix(), glTranslatef(1, 2, 3), glRotatef(30, 0, 0, 1);
                    glScalef(2, 2, 2), glScaled(1, 1, 1), glPopMatrix(), glPointSize(4), glLineWidth(2);
                    glShadeModel(GL_FLAT), glDepthMask(GL_FALSE), glEnable(GL_CULL_FACE), glCullFace(GL_FRONT);
                    glFrontFace(GL_CW), glEnable(GL_SCISSOR_TEST), glScissor(0, 0, 10, 10);
                    // GL 1.1 takes the destination's colour only as a source factor and the
                    // source's colour only as a destination factor, so these two are valid in this
                    // order and not the other way round.
                    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR), glAlphaFunc(GL_NOTEQUAL, 0.5f);
                    for (GLenum mode : {GL_LINE_STRIP, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUAD_STRIP, GL_POLYGON}) {
                      // Mixes the forms of glVertex within one primitive; each gives a whole
                      // vertex, so every mode gets four, enough to assemble something in each of
                      // them.
                      glBegin(mode), glColor3ub(1, 2, 3), glNormal3f(0, 0, 1), glVertex2i(0, 0), glVertex3d(1, 0, 0);
                      glVertex4f(1, 1, 0, 1), glVertex2f(0, 1), glEnd();
                    }
                    GLint depth;
                    GLboolean blend;
                    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth), glGetBooleanv(GL_BLEND, &blend);
                    EXPECT_NE(glGetString(GL_VERSION), nullptr);
                    glFlush(), glFinish();
                  },
                  GL_NO_ERROR}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// A refused call inside glBegin/glEnd leaves the primitive being given intact.
TEST_F(Layer, KeepsThePrimitiveAcrossARefusedCall) {
  glBegin(GL_LINES);
  glVertex3f(0, 0, 0);
  glEnable(GL_BLEND);
  glVertex3f(1, 0, 0);
  glEnd();
  // One line from x = 0 to x = 1 shows that the refused glEnable neither ended the batch nor
  // dropped the vertex given before it.
  EXPECT_EQ(xs(draws().at(0)), (std::vector<float>{0, 1}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

// ---- Shader failures and a lost context ------------------------------------------------------------

void drawAPoint() {
  glBegin(GL_POINTS), point(), glEnd();
  // The flush belongs here because shaders are compiled when a batch is first drawn, and the test
  // below needs the failure to happen inside this function.
  portableGl::flush();
}

TEST_F(Layer, ExitsWithTheLogWhenAShaderDoesNotCompile) {
  captured.shaderStatus = GL_FALSE;
  captured.shaderLog = "0:3(1): error: syntax error, unexpected IDENTIFIER";
  // The drawing runs in a child process, so the exit does not end the test program. The child must
  // leave with code 1 and have written the log to its error output; the parentheses are escaped
  // because the expected text is a regular expression.
  EXPECT_EXIT(drawAPoint(), testing::ExitedWithCode(1),
              "vertex shader's compilation failed.*0:3\\(1\\): error: syntax error, unexpected IDENTIFIER");
}

// After a lost context the layer makes its program and buffer again and uploads every image it
// holds, so the next frame draws as before.
TEST_F(Layer, MakesEverythingAgainOnARestoredContext) {
  glEnable(GL_TEXTURE_2D);
  linearFilters();
  image();
  glBegin(GL_POINTS), point(), glEnd();
  draws();
  ASSERT_EQ(captured.programsMade, 1);  // the textured variant only
  // Forgets the first upload, so the count below holds only what is sent again after the loss. The
  // programs and buffers made are not reset, and so are compared as totals.
  captured.uploads.clear();

  // Everything has been flushed by now. The test gives no image after this call, so the pixels
  // uploaded again must come from the layer's own copy.
  portableGlContextRestored();
  glBegin(GL_POINTS), point(), glEnd();
  ASSERT_EQ(draws().size(), 2u);
  // One program before the loss and one after it: only the variant that is drawn with gets made
  // again. The buffer is likewise generated a second time, since the old names mean nothing in the
  // new context.
  EXPECT_EQ(captured.programsMade, 2);
  EXPECT_EQ(captured.buffersMade, 2);
  ASSERT_EQ(captured.uploads.size(), 1u);
  EXPECT_EQ(captured.uploads[0].pixels, std::vector<unsigned char>(std::begin(kTexels), std::end(kTexels)));
  EXPECT_TRUE(drawnWith("#define TEXTURED"));
}

}  // namespace
