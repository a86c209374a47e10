// The TGA texture loader: header check, pixel read, blue-green-red to red-green-blue, upload.
// Safe against any file: every length comes from the header and is checked against the data.
#include "frame/tga_loader.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// Texels; the largest width or height taken (the immediate-mode layer's limit), so a larger
// claim is refused before any pixel is read. A GL that takes less refuses the upload itself.
constexpr std::size_t kMaxSide = 4096;
// glGetError calls; more than any GL keeps error flags, so the check before the upload ends even
// on a GL that keeps answering.
constexpr int kMaxPendingErrors = 16;

// Opens `path` for binary reading if it is a regular file, or returns null. The file is opened
// without waiting and checked before anything is read, so a pipe, a device or a directory
// neither blocks nor streams.
std::FILE* openRegularFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    return nullptr;
  }
  struct stat status;
  std::FILE* file = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    close(fd);
  }
  return file;
}

// Reads GL's error flags until none is left, so the check after the upload sees its own.
void clearPendingErrors() {
  for (int i = 0; i < kMaxPendingErrors && glGetError() != GL_NO_ERROR; ++i) {
  }
}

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
  std::FILE* file = openRegularFile(path);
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
  if (width > kMaxSide || height > kMaxSide) {
    std::fclose(file);
    return -1;
  }
  // At most 4096 x 4096 x 4 bytes: the count fits in a GLsizei and in any size_t.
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

  clearPendingErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // rows are tightly packed, whatever the width
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows go up in file order, first stored row first, whatever corner the descriptor names.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width), static_cast<GLsizei>(height),
               0, format, GL_UNSIGNED_BYTE, pixels);
  std::free(pixels);  // GL has its own copy of the image now
  // A GL that cannot take the image (a size it refuses, no memory) says so here; the slot then
  // keeps its name and the new one is left holding no image.
  if (glGetError() != GL_NO_ERROR) {
    return -1;
  }
  textureIds[slot] = name;
  return static_cast<int>(name);
}
