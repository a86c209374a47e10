// The TGA texture loader: header check, pixel read, blue-green-red to red-green-blue, upload.
// Safe against any file: every length comes from the header and is checked against the data.
#include "frame/tga_loader.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/frame.h"

namespace {

// The first 12 bytes of every file we accept: no image ID, no colour map, image type 2
// (uncompressed true colour), all-zero colour-map fields and origin (0, 0).
constexpr unsigned char kExpectedHeader[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::size_t kImageBlockBytes = 6;       // width, height (little-endian), depth, descriptor
constexpr int kRgbBits = 24;                      // bits per pixel of a blue-green-red file
constexpr int kRgbaBits = 32;                     // bits per pixel of a blue-green-red-alpha file
constexpr std::size_t kFirstReadBytes = 1 << 16;  // bytes; the pixel buffer starts this large

// Reads exactly `size` bytes into a new buffer, or returns null (and holds nothing) when the
// file ends first or memory runs out. The buffer grows with the data that has actually arrived,
// so a header that claims gigabytes costs no more memory than the file really holds.
unsigned char* readPixels(std::FILE* file, std::size_t size) {
  std::size_t capacity = size < kFirstReadBytes ? size : kFirstReadBytes;
  // At least one byte, so an empty image has a buffer too (malloc(0) may return null).
  auto* buffer = static_cast<unsigned char*>(std::malloc(capacity > 0 ? capacity : 1));
  if (buffer == nullptr) {
    return nullptr;
  }
  std::size_t filled = 0;
  for (;;) {
    filled += std::fread(buffer + filled, 1, capacity - filled, file);
    if (filled == size) {
      return buffer;
    }
    if (filled < capacity) {  // end of file (or a read error) inside the pixel data
      std::free(buffer);
      return nullptr;
    }
    capacity = size - capacity > capacity ? capacity * 2 : size;
    auto* grown = static_cast<unsigned char*>(std::realloc(buffer, capacity));
    if (grown == nullptr) {
      std::free(buffer);
      return nullptr;
    }
    buffer = grown;
  }
}

}  // namespace

int loadTgaTexture(const char* path, int slot) {
  if (path == nullptr || slot < 0 || slot >= kTextureSlots) {
    return -1;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return -1;
  }

  unsigned char header[sizeof kExpectedHeader];
  if (std::fread(header, 1, sizeof header, file) != sizeof header ||
      std::memcmp(header, kExpectedHeader, sizeof header) != 0) {
    std::fclose(file);
    return -1;
  }
  unsigned char imageBlock[kImageBlockBytes];
  if (std::fread(imageBlock, 1, sizeof imageBlock, file) != sizeof imageBlock) {
    std::fclose(file);
    return -1;
  }
  const std::size_t width = imageBlock[1] * 256u + imageBlock[0];
  const std::size_t height = imageBlock[3] * 256u + imageBlock[2];
  const int bits = imageBlock[4];  // imageBlock[5], the image descriptor, is not interpreted
  // The upload reads 3 bytes a pixel for GL_RGB and 4 for GL_RGBA: any other depth would not
  // match the bytes read (and one below 8 bits would give a byte step of 0).
  if (bits != kRgbBits && bits != kRgbaBits) {
    std::fclose(file);
    return -1;
  }
  const GLenum format = bits == kRgbBits ? GL_RGB : GL_RGBA;
  const std::size_t bytesPerPixel = static_cast<std::size_t>(bits) / 8;
  // At most 65535 x 65535 x 4 bytes: more than 32 bits hold, so the count is never an int.
  if (width != 0 && height > SIZE_MAX / bytesPerPixel / width) {
    std::fclose(file);
    return -1;
  }
  const std::size_t size = width * height * bytesPerPixel;

  unsigned char* pixels = readPixels(file, size);
  std::fclose(file);
  if (pixels == nullptr) {
    return -1;
  }

  for (std::size_t i = 0; i < size; i += bytesPerPixel) {
    const unsigned char blue = pixels[i];  // blue-green-red(-alpha) becomes red-green-blue(-alpha)
    pixels[i] = pixels[i + 2];
    pixels[i + 2] = blue;
  }

  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are tightly packed, whatever the width
  glGenTextures(1, &textureIds[slot]);
  glBindTexture(GL_TEXTURE_2D, textureIds[slot]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows go up in file order, first stored row first, whatever corner the descriptor names.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width), static_cast<GLsizei>(height),
               0, format, GL_UNSIGNED_BYTE, pixels);
  std::free(pixels);  // GL has its own copy of the image now
  return static_cast<int>(textureIds[slot]);
}
