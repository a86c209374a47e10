// What GL 1.1 reads back: glGet* of the state the layer keeps, glGetString and glGetError.
#include <cmath>
#include <initializer_list>

#include "portable-gl/layer.h"

namespace portableGl {
namespace {

// What glGet answers for `pname`: up to 16 values, as GL keeps them. Colours and depths are
// `normalized`: glGetIntegerv maps their [0, 1] onto the whole range of an integer.
struct StateValues {
  double values[16] = {};
  int count = 0;  // 0 for a name not kept here
  bool normalized = false;
};

StateValues stateOf(GLenum pname) {
  StateValues s;
  auto set = [&s](std::initializer_list<double> values) {
    for (double value : values) {
      s.values[s.count++] = value;
    }
  };
  auto matrix = [&s](const Matrix& m) {
    for (GLfloat value : m.m) {
      s.values[s.count++] = value;
    }
  };
  auto window = [&s](GLenum name, bool set, const GLint(&box)[4]) {
    GLint values[4] = {box[0], box[1], box[2], box[3]};
    if (!set) {
      backend().getIntegerv(name, values);  // the window's own, set by the platform
    }
    for (GLint value : values) {
      s.values[s.count++] = value;
    }
  };
  const Attributes& c = layer.current;
  switch (pname) {
    case GL_MATRIX_MODE:
      set({static_cast<double>(layer.matrixMode)});
      break;
    case GL_MODELVIEW_MATRIX:
      matrix(layer.modelView.top());
      break;
    case GL_PROJECTION_MATRIX:
      matrix(layer.projection.top());
      break;
    case GL_MODELVIEW_STACK_DEPTH:
      set({static_cast<double>(layer.modelView.depth)});
      break;
    case GL_PROJECTION_STACK_DEPTH:
      set({static_cast<double>(layer.projection.depth)});
      break;
    case GL_MAX_MODELVIEW_STACK_DEPTH:
    case GL_MAX_PROJECTION_STACK_DEPTH:
      set({kMaxStackDepth});
      break;
    case GL_CURRENT_COLOR:
      set({c.color[0], c.color[1], c.color[2], c.color[3]}), s.normalized = true;
      break;
    case GL_CURRENT_TEXTURE_COORDS:
      set({c.texCoord[0], c.texCoord[1], 0, 1});
      break;
    case GL_CURRENT_NORMAL:
      set({layer.normal[0], layer.normal[1], layer.normal[2]});
      break;
    case GL_COLOR_CLEAR_VALUE:
      set({layer.clearColor[0], layer.clearColor[1], layer.clearColor[2], layer.clearColor[3]});
      s.normalized = true;
      break;
    case GL_DEPTH_CLEAR_VALUE:
      set({layer.clearDepth}), s.normalized = true;
      break;
    case GL_VIEWPORT:
      window(GL_VIEWPORT, layer.viewportSet, layer.viewport);
      break;
    case GL_SCISSOR_BOX:
      window(GL_SCISSOR_BOX, layer.scissorSet, layer.scissor);
      break;
    case GL_BLEND:
      set({layer.blend ? 1.0 : 0.0});
      break;
    case GL_BLEND_SRC:
      set({static_cast<double>(layer.blendSource)});
      break;
    case GL_BLEND_DST:
      set({static_cast<double>(layer.blendDestination)});
      break;
    case GL_DEPTH_TEST:
      set({layer.depthTest ? 1.0 : 0.0});
      break;
    case GL_DEPTH_FUNC:
      set({static_cast<double>(layer.depthFunc)});
      break;
    case GL_DEPTH_WRITEMASK:
      set({layer.depthMask ? 1.0 : 0.0});
      break;
    case GL_ALPHA_TEST:
      set({layer.alphaTest ? 1.0 : 0.0});
      break;
    case GL_ALPHA_TEST_FUNC:
      set({static_cast<double>(layer.alphaFunc)});
      break;
    case GL_ALPHA_TEST_REF:
      set({layer.alphaReference}), s.normalized = true;
      break;
    case GL_TEXTURE_2D:
      set({layer.texture2D ? 1.0 : 0.0});
      break;
    case GL_TEXTURE_BINDING_2D:
      set({static_cast<double>(boundTexture().name)});
      break;
    case GL_CULL_FACE:
      set({layer.cullFace ? 1.0 : 0.0});
      break;
    case GL_CULL_FACE_MODE:
      set({static_cast<double>(layer.cullFaceMode)});
      break;
    case GL_FRONT_FACE:
      set({static_cast<double>(layer.frontFace)});
      break;
    case GL_SCISSOR_TEST:
      set({layer.scissorTest ? 1.0 : 0.0});
      break;
    case GL_SHADE_MODEL:
      set({static_cast<double>(layer.shadeModel)});
      break;
    case GL_POINT_SIZE:
      set({layer.pointSize});
      break;
    case GL_LINE_WIDTH:
      set({layer.lineWidth});
      break;
    case GL_COLOR_MATERIAL_FACE:
      set({static_cast<double>(layer.colorMaterialFace)});
      break;
    case GL_COLOR_MATERIAL_PARAMETER:
      set({static_cast<double>(layer.colorMaterialMode)});
      break;
    case GL_UNPACK_ALIGNMENT:
      set({static_cast<double>(layer.unpackAlignment)});
      break;
    case GL_PACK_ALIGNMENT:
      set({static_cast<double>(layer.packAlignment)});
      break;
    case GL_MAX_TEXTURE_SIZE:
      set({kMaxTextureSize});
      break;
    default:
      break;
  }
  return s;
}

// Runs glGet for `pname` into `out`, each value converted by `convert`.
template <typename Value, typename Convert>
void getState(GLenum pname, Value* out, Convert convert) {
  if (refusedInsideBegin()) {
    return;
  }
  const StateValues s = stateOf(pname);
  if (s.count == 0) {
    setError(GL_INVALID_ENUM);
    return;
  }
  for (int i = 0; i < s.count; ++i) {
    out[i] = convert(s.values[i], s.normalized);
  }
}

}  // namespace
}  // namespace portableGl

using namespace portableGl;

GLenum glGetError() {
  if (layer.inBegin) {
    setError(GL_INVALID_OPERATION);
    return GL_NO_ERROR;
  }
  GLenum error = layer.error;
  layer.error = GL_NO_ERROR;
  if (error == GL_NO_ERROR && layer.started) {
    error = layer.gl->getError();  // the real GL's own, such as running out of memory
  }
  return error;
}

void glGetDoublev(GLenum pname, GLdouble* values) {
  getState(pname, values, [](double value, bool) { return value; });
}

void glGetFloatv(GLenum pname, GLfloat* values) {
  getState(pname, values, [](double value, bool) { return static_cast<GLfloat>(value); });
}

void glGetIntegerv(GLenum pname, GLint* values) {
  // Colours and depths take [0, 1] to the whole range of an integer; the rest are rounded.
  constexpr double kLargestInteger = 2147483647.0;  // 2^31 - 1
  getState(pname, values, [](double value, bool normalized) {
    return static_cast<GLint>(normalized ? std::lround(value * kLargestInteger) : std::lround(value));
  });
}

void glGetBooleanv(GLenum pname, GLboolean* values) {
  getState(pname, values, [](double value, bool) -> GLboolean { return value != 0 ? GL_TRUE : GL_FALSE; });
}

const GLubyte* glGetString(GLenum name) {
  if (refusedInsideBegin()) {
    return nullptr;
  }
  auto text = [](const char* s) { return reinterpret_cast<const GLubyte*>(s); };
  switch (name) {
    case GL_VENDOR:
    case GL_RENDERER:
      return backend().getString(name);  // the real GL's, which does the drawing
    case GL_VERSION:
      if (layer.version.empty()) {
        const GLubyte* real = backend().getString(GL_VERSION);
        layer.version =
            std::string("1.1 portable-gl, on ") + (real != nullptr ? reinterpret_cast<const char*>(real) : "");
      }
      return text(layer.version.c_str());
    case GL_EXTENSIONS:
      return text("");  // none
    default:
      setError(GL_INVALID_ENUM);
      return nullptr;
  }
}
