// Fuzz target of the TGA loader: any bytes become a file that the loader reads through the
// recording GL layer. Aborts when what must hold for every file does not.
#include <GL/gl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/tga_loader.h"
#include "tests/recording/recording.h"

namespace {

constexpr GLuint kUntouched = 1000;       // what every slot holds before the load (+ slot)
constexpr std::size_t kHeaderBytes = 18;  // fixed header and image block
constexpr std::size_t kMaxSide = 4096;    // texels; the largest width or height the loader takes

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "tga_loader_fuzz: %s\n", what);
    std::abort();
  }
}

// The input lives in a memory file, reached by path as the loader wants one.
const std::string& inputPath(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("tga_loader_fuzz", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  require(fd >= 0, "no memory file");
  require(ftruncate(fd, 0) == 0, "cannot empty the memory file");
  require(size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size), "cannot write the memory file");
  return path;
}

int lowestFreeDescriptor() {
  const int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

// Whether the loader must accept these bytes, and the pixel byte count when it must.
bool acceptable(const std::uint8_t* data, std::size_t size, std::size_t& pixelBytes) {
  static const std::uint8_t kHeader[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (size < kHeaderBytes || std::memcmp(data, kHeader, sizeof kHeader) != 0 || (data[16] != 24 && data[16] != 32)) {
    return false;
  }
  const std::size_t width = data[12] | data[13] << 8;
  const std::size_t height = data[14] | data[15] << 8;
  if (width > kMaxSide || height > kMaxSide) {
    return false;
  }
  pixelBytes = width * height * (data[16] / 8u);
  return size - kHeaderBytes >= pixelBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = inputPath(data, size);
  recording::reset();
  for (int i = 0; i < kTextureSlots; ++i) {
    textureIds[i] = kUntouched + static_cast<GLuint>(i);
  }
  const int freeDescriptor = lowestFreeDescriptor();

  const int result = loadTgaTexture(path.c_str(), kParticleTextureSlot);

  require(lowestFreeDescriptor() == freeDescriptor, "the file was left open");
  for (int i = 0; i < kTextureSlots; ++i) {
    if (i != kParticleTextureSlot || result == -1) {
      require(textureIds[i] == kUntouched + static_cast<GLuint>(i), "a slot changed that should not");
    }
  }
  std::size_t pixelBytes = 0;
  if (!acceptable(data, size, pixelBytes)) {
    require(result == -1, "a bad file was accepted");
    require(recording::allCalls().empty(), "GL was called for a bad file");
    return 0;
  }
  require(result != -1, "a good file was rejected");
  require(static_cast<GLuint>(result) == textureIds[kParticleTextureSlot], "the result is not the slot's name");
  const std::vector<recording::Call> uploads = recording::callsNamed(recording::allCalls(), "glTexImage2D");
  require(uploads.size() == 1 && recording::textureImages().size() == 1, "not exactly one upload");
  const std::vector<unsigned char>& image = recording::textureImages()[0];
  require(image.size() == pixelBytes, "the upload is not the file's pixel data");
  const std::size_t step = data[16] / 8u;
  for (std::size_t i = 0; i < pixelBytes; ++i) {
    const std::size_t channel = i % step;
    const std::size_t from = channel == 0 ? i + 2 : channel == 2 ? i - 2 : i;  // red and blue swap
    require(image[i] == data[kHeaderBytes + from], "a pixel byte differs from the file's");
  }
  return 0;
}
