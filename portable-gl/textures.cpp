// Texture objects: the program's names and the layer's copies of their images, and the same
// textures on the real GL, which the layer can make again from its copies on a new context.
#include <cstddef>
#include <utility>

#include "portable-gl/layer.h"

namespace portableGl {

namespace {

bool isMipmapFilter(GLint filter) { return filter != GL_NEAREST && filter != GL_LINEAR; }

// Texture parameters: filters and wraps (GL_CLAMP_TO_EDGE, from GL 1.2, taken too: it is what
// GL_CLAMP is drawn with).
constexpr GLenum kMinFilters[] = {GL_NEAREST,
                                  GL_LINEAR,
                                  GL_NEAREST_MIPMAP_NEAREST,
                                  GL_LINEAR_MIPMAP_NEAREST,
                                  GL_NEAREST_MIPMAP_LINEAR,
                                  GL_LINEAR_MIPMAP_LINEAR};
constexpr GLenum kMagFilters[] = {GL_NEAREST, GL_LINEAR};
constexpr GLenum kWrapModes[] = {GL_REPEAT, GL_CLAMP, GL_CLAMP_TO_EDGE};

bool isPowerOfTwo(GLsizei n) { return n > 0 && (n & (n - 1)) == 0; }

// True (and the error set) for glGenTextures or glDeleteTextures between glBegin and glEnd, or
// of a negative count.
bool refusedCount(GLsizei n) {
  if (refusedInsideBegin()) {
    return true;
  }
  if (n < 0) {
    setError(GL_INVALID_VALUE);
    return true;
  }
  return false;
}

// The index in `textures` of the object called `name`, or textures.size() for none.
std::size_t findTexture(GLuint name) {
  if (name == 0) {
    return 0;
  }
  const auto found = layer.textureIndex.find(name);
  return found == layer.textureIndex.end() ? layer.textures.size() : found->second;
}

}  // namespace

// GL 1.1 samples a texture only with a level-0 image and, as only level 0 is kept here, a
// minification filter that reads no other level. Otherwise texturing is off for the draw.
bool isComplete(const Texture& texture) {
  return texture.width > 0 && texture.height > 0 && !isMipmapFilter(texture.minFilter);
}

void bindOnBackend(Texture& texture) {
  if (texture.backendName == 0) {
    layer.gl->genTextures(1, &texture.backendName);
  }
  if (layer.backendBound != texture.backendName) {
    layer.gl->bindTexture(GL_TEXTURE_2D, texture.backendName);
    layer.backendBound = texture.backendName;
  }
}

void sendParameters(Texture& texture) {
  // The real GL never sees a mipmap filter (the texture is not sampled then) nor GL_CLAMP,
  // which ES lacks: with no border, clamping to the edge texel is what GL_CLAMP shows.
  auto filter = [](GLint f) {
    return f == GL_NEAREST || f == GL_NEAREST_MIPMAP_NEAREST || f == GL_NEAREST_MIPMAP_LINEAR ? GL_NEAREST : GL_LINEAR;
  };
  auto wrap = [](GLint w) { return w == GL_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
  bindOnBackend(texture);
  layer.gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(texture.minFilter));
  layer.gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(texture.magFilter));
  layer.gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(texture.wrapS));
  layer.gl->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(texture.wrapT));
}

void sendImage(Texture& texture) {
  bindOnBackend(texture);
  layer.gl->texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(texture.format), texture.width, texture.height, 0,
                       texture.format, GL_UNSIGNED_BYTE, texture.image.empty() ? nullptr : texture.image.data());
}

}  // namespace portableGl

using namespace portableGl;

void glGenTextures(GLsizei n, GLuint* textures) {
  if (refusedCount(n)) {
    return;
  }
  for (GLsizei i = 0; i < n; ++i) {
    while (layer.textureIndex.contains(layer.nextTextureName)) {  // bound without being generated
      ++layer.nextTextureName;
    }
    textures[i] = layer.nextTextureName++;
  }
}

namespace {

// glBindTexture of another name than the bound one, or refused.
[[gnu::noinline]] void bindAfterChecks(GLenum target, GLuint name) {
  if (refusedInsideBegin()) {
    return;
  }
  if (target != GL_TEXTURE_2D) {
    setError(GL_INVALID_ENUM);
    return;
  }
  std::size_t index = findTexture(name);
  if (index == layer.textures.size()) {
    layer.textures.emplace_back();  // binding a new name makes its texture object
    layer.textures.back().name = name;
    layer.textureIndex.emplace(name, index);
  }
  drawBatch();
  layer.bound = index;
}

}  // namespace

void glBindTexture(GLenum target, GLuint name) {
  // Binding the bound texture again, as the programs do for every square, changes nothing.
  if (target != GL_TEXTURE_2D || layer.inBegin || layer.textures[layer.bound].name != name) [[unlikely]] {
    bindAfterChecks(target, name);
  }
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
  if (refusedCount(n)) {
    return;
  }
  for (GLsizei i = 0; i < n; ++i) {
    const std::size_t index = findTexture(names[i]);
    if (names[i] == 0 || index == layer.textures.size()) {
      continue;  // the default texture and names of no texture are passed over, as GL does
    }
    if (index == layer.bound) {
      drawBatch();  // drawn with it first; the binding falls back to the default
      layer.bound = 0;
    }
    Texture& texture = layer.textures[index];
    if (texture.backendName != 0) {
      if (layer.backendBound == texture.backendName) {
        layer.backendBound = 0;
      }
      layer.gl->deleteTextures(1, &texture.backendName);
    }
    // The last object takes the freed place, so every index stays in one piece.
    layer.textureIndex.erase(texture.name);
    const std::size_t last = layer.textures.size() - 1;
    if (index != last) {
      texture = std::move(layer.textures[last]);
      layer.textureIndex[texture.name] = index;
      if (layer.bound == last) {
        layer.bound = index;
      }
    }
    layer.textures.pop_back();
  }
}

GLboolean glIsTexture(GLuint name) {
  if (refusedInsideBegin()) {
    return GL_FALSE;
  }
  return name != 0 && layer.textureIndex.contains(name) ? GL_TRUE : GL_FALSE;
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
  if (refusedInsideBegin()) {
    return;
  }
  const auto value = static_cast<GLenum>(param);
  const bool valid = target == GL_TEXTURE_2D &&
                     ((pname == GL_TEXTURE_MIN_FILTER && isOneOf(value, kMinFilters)) ||
                      (pname == GL_TEXTURE_MAG_FILTER && isOneOf(value, kMagFilters)) ||
                      ((pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) && isOneOf(value, kWrapModes)));
  if (!valid) {
    setError(GL_INVALID_ENUM);
    return;
  }
  drawBatch();
  backend();  // started before the change, which is sent just below
  Texture& texture = boundTexture();
  (pname == GL_TEXTURE_MIN_FILTER   ? texture.minFilter
   : pname == GL_TEXTURE_MAG_FILTER ? texture.magFilter
   : pname == GL_TEXTURE_WRAP_S     ? texture.wrapS
                                    : texture.wrapT) = param;
  sendParameters(texture);
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
  if (refusedInsideBegin()) {
    return;
  }
  if (target != GL_TEXTURE_2D || (format != GL_RGB && format != GL_RGBA) || type != GL_UNSIGNED_BYTE) {
    setError(GL_INVALID_ENUM);  // other formats and types are not read here
    return;
  }
  const bool rgb = internalFormat == 3 || internalFormat == GL_RGB || internalFormat == GL_RGB8;
  const bool rgba = internalFormat == 4 || internalFormat == GL_RGBA || internalFormat == GL_RGBA8;
  // GL 1.1 takes sizes of 2^n only; level 0 and no border are all that is drawn here.
  auto validSize = [](GLsizei n) { return n == 0 || (isPowerOfTwo(n) && n <= kMaxTextureSize); };
  if ((!rgb && !rgba) || level != 0 || border != 0 || !validSize(width) || !validSize(height)) {
    setError(GL_INVALID_VALUE);
    return;
  }
  drawBatch();
  backend();  // started before the change, which is sent just below
  Texture& texture = boundTexture();
  texture.width = width;
  texture.height = height;
  texture.format = rgb ? GL_RGB : GL_RGBA;
  // Rows are read at the unpack alignment and kept tightly packed, in the internal format.
  const std::size_t fromBytes = format == GL_RGB ? 3 : 4;
  const std::size_t toBytes = rgb ? 3 : 4;
  const auto alignment = static_cast<std::size_t>(layer.unpackAlignment);
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * fromBytes + alignment - 1) / alignment * alignment;
  texture.image.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * toBytes, 0);
  if (pixels != nullptr) {
    const auto* from = static_cast<const unsigned char*>(pixels);
    unsigned char* to = texture.image.data();
    for (GLsizei y = 0; y < height; ++y) {
      const unsigned char* row = from + static_cast<std::size_t>(y) * rowBytes;
      for (GLsizei x = 0; x < width; ++x, to += toBytes) {
        const unsigned char* texel = row + static_cast<std::size_t>(x) * fromBytes;
        to[0] = texel[0], to[1] = texel[1], to[2] = texel[2];
        if (toBytes == 4) {
          to[3] = fromBytes == 4 ? texel[3] : 255;  // an RGB image is opaque
        }
      }
    }
  }
  sendImage(texture);
}
