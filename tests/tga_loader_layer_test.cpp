// The TGA texture loader drawing through the immediate-mode layer: an image the layer takes
// loads, and one it refuses (a size that is not a power of two) is a failed load, not a name.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/tga_loader.h"
#include "portable-gl/backend.h"
#include "portable-gl/null/null_backend.h"

namespace {

constexpr GLuint kUntouched = 1000;  // what the slot holds before each load

struct LayerCase {
  const char* name;
  int width;
  int height;
  bool loads;  // whether the layer takes the image
  friend void PrintTo(const LayerCase& c, std::ostream* out) { *out << c.name; }
};

// A 24-bit TGA file of the given size, its pixels all grey.
std::string writeFile(const LayerCase& c) {
  const std::string path = testing::TempDir() + "tga_loader_layer_test_" + c.name + ".tga";
  std::vector<unsigned char> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int field : {c.width, c.height}) {
    file.push_back(static_cast<unsigned char>(field & 0xFF));
    file.push_back(static_cast<unsigned char>(field >> 8));
  }
  file.push_back(24);
  file.push_back(0);
  file.resize(file.size() + static_cast<std::size_t>(c.width * c.height * 3), 128);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path;
}

class ThroughTheLayer : public testing::TestWithParam<LayerCase> {
 protected:
  void SetUp() override {
    portableGl::useBackend(portableGl::nullBackend());  // a fresh layer for each load
    textureIds[kParticleTextureSlot] = kUntouched;
  }
};

TEST_P(ThroughTheLayer, ALoadSucceedsExactlyWhenTheLayerTakesTheImage) {
  const LayerCase& c = GetParam();
  const int result = loadTgaTexture(writeFile(c).c_str(), kParticleTextureSlot);

  if (c.loads) {
    EXPECT_GT(result, 0);
    EXPECT_EQ(textureIds[kParticleTextureSlot], static_cast<GLuint>(result));
  } else {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(textureIds[kParticleTextureSlot], kUntouched);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // the loader has read the layer's error
}

INSTANTIATE_TEST_SUITE_P(TgaLoader, ThroughTheLayer,
                         testing::Values(LayerCase{"Square2x2", 2, 2, true}, LayerCase{"Wide4096x1", 4096, 1, true},
                                         LayerCase{"Empty0x4", 0, 4, true},
                                         LayerCase{"WidthNotAPowerOfTwo", 3, 2, false},
                                         LayerCase{"HeightNotAPowerOfTwo", 4, 5, false}),
                         [](const testing::TestParamInfo<LayerCase>& info) { return info.param.name; });

}  // namespace
