// The TGA texture loader through the recording layer: what reaches GL from good files, that every
// bad file or argument returns -1 with no GL call, no slot changed and no descriptor kept, and
// that an upload GL refuses returns -1 too.
#include "frame/tga_loader.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "frame/frame.h"
#include "tests/programs.h"
#include "tests/recording/recording.h"

using recording::Call;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr GLuint kUntouched = 1000;  // what every slot holds before a test loads anything (+ slot)

// A TGA file: the fixed 12-byte header, the 6-byte image block, then `pixels`.
Bytes tgaFile(int width, int height, int bits, const Bytes& pixels, unsigned char descriptor = 0) {
  Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes imageBlock = {static_cast<unsigned char>(width & 0xFF),  static_cast<unsigned char>(width >> 8),
                            static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>(height >> 8),
                            static_cast<unsigned char>(bits),          descriptor};
  file.insert(file.end(), imageBlock.begin(), imageBlock.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// `count` bytes of a pattern that never repeats within a pixel, so a swap shows.
Bytes pattern(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
  }
  return bytes;
}

// `pixels` with the first and third byte of every pixel exchanged.
Bytes swapped(Bytes pixels, std::size_t bytesPerPixel) {
  for (std::size_t i = 0; i < pixels.size(); i += bytesPerPixel) {
    std::swap(pixels[i], pixels[i + 2]);
  }
  return pixels;
}

Bytes withByte(Bytes file, std::size_t at, unsigned char value) {
  file.at(at) = value;
  return file;
}

Bytes withTail(Bytes file, const Bytes& tail) {
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

Bytes cutTo(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

// The lowest free file descriptor: it moves up when the loader leaves a file open.
int lowestFreeDescriptor() {
  const int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

// A file of this test process's own, removed when it exits: ctest runs the cases of a fixture
// side by side, each in a process of its own, and one truncating a file another was reading made
// that load fail.
std::vector<std::string> filesWritten;
void removeFilesWritten() {
  for (const std::string& path : filesWritten) {
    unlink(path.c_str());
  }
}

std::string writeFile(const std::string& name, const Bytes& bytes) {
  const std::string path = testing::TempDir() + "tga_loader_test_" + std::to_string(getpid()) + "_" + name + ".tga";
  if (filesWritten.empty()) {
    std::atexit(removeFilesWritten);
  }
  filesWritten.push_back(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<Call> asVector(recording::Calls calls) { return {calls.begin(), calls.end()}; }

// Every call a successful load makes, for the texture name `name`.
std::vector<Call> uploadCalls(GLuint name, GLenum format, int width, int height) {
  return {{"glGetError", {}},  // no error left from before, so the one after the upload is its own
          {"glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}},
          {"glGenTextures", {1}},
          {"glBindTexture", {GL_TEXTURE_2D, double(name)}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}},
          {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}},
          {"glTexImage2D",
           {GL_TEXTURE_2D, 0, double(format), double(width), double(height), 0, double(format), GL_UNSIGNED_BYTE}},
          {"glGetError", {}}};
}

// Fresh recording, every slot holding a recognisable name, and the descriptor count noted.
class LoaderTest {
 protected:
  void start() {
    recording::reset();
    for (int i = 0; i < kTextureSlots; ++i) {
      textureIds[i] = kUntouched + static_cast<GLuint>(i);
    }
    freeDescriptorBefore = lowestFreeDescriptor();
  }
  // Every slot but `except` (all of them when -1) still holds its name from start().
  void expectSlotsUntouched(int except = -1) const {
    for (int i = 0; i < kTextureSlots; ++i) {
      if (i != except) {
        EXPECT_EQ(textureIds[i], kUntouched + static_cast<GLuint>(i)) << "slot " << i;
      }
    }
  }
  void expectNoDescriptorKept() const { EXPECT_EQ(lowestFreeDescriptor(), freeDescriptorBefore); }

  int freeDescriptorBefore = -1;
};

// ---- Files that load --------------------------------------------------------------------------

struct GoodCase {
  const char* name;
  Bytes file;
  GLenum format;
  int width;
  int height;
  Bytes image;  // what glTexImage2D receives
  friend void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.name; }
};

class GoodFiles : public LoaderTest, public testing::TestWithParam<GoodCase> {
 protected:
  void SetUp() override { start(); }
};

TEST_P(GoodFiles, UploadsTheSwappedPixelsIntoTheSlot) {
  const GoodCase& c = GetParam();
  const int result = loadTgaTexture(writeFile(c.name, c.file).c_str(), kParticleTextureSlot);

  EXPECT_EQ(result, 1);  // the first name the recording layer hands out
  EXPECT_EQ(textureIds[kParticleTextureSlot], 1u);
  expectSlotsUntouched(kParticleTextureSlot);
  EXPECT_EQ(asVector(recording::allCalls()), uploadCalls(1, c.format, c.width, c.height));
  ASSERT_EQ(recording::textureImages().size(), 1u);
  EXPECT_EQ(recording::textureImages()[0], c.image);
  expectNoDescriptorKept();
}

const Bytes kTwoByTwoBgr = {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33};
const Bytes kTwoByTwoRgb = {30, 20, 10, 31, 21, 11, 32, 22, 12, 33, 23, 13};
const Bytes kTwoByOneBgra = {10, 20, 30, 40, 11, 21, 31, 41};
const Bytes kTwoByOneRgba = {30, 20, 10, 40, 31, 21, 11, 41};

INSTANTIATE_TEST_SUITE_P(
    TgaLoader, GoodFiles,
    testing::Values(
        GoodCase{"Rgb2x2", tgaFile(2, 2, 24, kTwoByTwoBgr), GL_RGB, 2, 2, kTwoByTwoRgb},
        GoodCase{"Rgba2x1KeepsAlpha", tgaFile(2, 1, 32, kTwoByOneBgra), GL_RGBA, 2, 1, kTwoByOneRgba},
        // 9-byte rows: the loader unpacks with alignment 1, so no padding is expected between rows.
        GoodCase{"OddWidthRowsTightlyPacked", tgaFile(3, 2, 24, pattern(18)), GL_RGB, 3, 2, swapped(pattern(18), 3)},
        // Top-left origin and 8 alpha bits in the descriptor: rows still go up in file order.
        GoodCase{"DescriptorIgnored", tgaFile(2, 1, 32, kTwoByOneBgra, 0x28), GL_RGBA, 2, 1, kTwoByOneRgba},
        GoodCase{"BytesAfterThePixelsIgnored", withTail(tgaFile(2, 2, 24, kTwoByTwoBgr), {0xFF, 0xEE, 0xDD, 0xCC}),
                 GL_RGB, 2, 2, kTwoByTwoRgb},
        GoodCase{"ZeroWidthEmptyImage", tgaFile(0, 5, 32, {}), GL_RGBA, 0, 5, {}},
        GoodCase{"ZeroHeightEmptyImage", tgaFile(7, 0, 24, {1, 2, 3}), GL_RGB, 7, 0, {}},
        // The pixel buffer starts at 64 KiB: exactly that, then a read that has to grow it twice.
        GoodCase{"ExactlyTheFirstReadChunk", tgaFile(128, 128, 32, pattern(65536)), GL_RGBA, 128, 128,
                 swapped(pattern(65536), 4)},
        GoodCase{"LargerThanTheFirstReadChunk", tgaFile(200, 200, 32, pattern(160000)), GL_RGBA, 200, 200,
                 swapped(pattern(160000), 4)},
        GoodCase{"WidthAndHeightUseTheirHighBytes", tgaFile(300, 257, 24, pattern(231300)), GL_RGB, 300, 257,
                 swapped(pattern(231300), 3)},
        GoodCase{"WidestTaken", tgaFile(4096, 1, 24, pattern(12288)), GL_RGB, 4096, 1, swapped(pattern(12288), 3)},
        GoodCase{"TallestTaken", tgaFile(1, 4096, 32, pattern(16384)), GL_RGBA, 1, 4096, swapped(pattern(16384), 4)}),
    [](const testing::TestParamInfo<GoodCase>& info) { return info.param.name; });

// ---- Files and arguments that fail ------------------------------------------------------------

struct BadCase {
  const char* name;
  Bytes file;             // written to a file of its own unless `path` is given
  const char* path = "";  // "" for that file; nullptr for a null path
  int slot = kParticleTextureSlot;
  friend void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }
};

class BadFiles : public LoaderTest, public testing::TestWithParam<BadCase> {
 protected:
  void SetUp() override { start(); }
};

TEST_P(BadFiles, ReturnMinusOneAndChangeNothing) {
  const BadCase& c = GetParam();
  const std::string written = writeFile(c.name, c.file);
  const char* path = c.path == nullptr ? nullptr : (*c.path == '\0' ? written.c_str() : c.path);

  EXPECT_EQ(loadTgaTexture(path, c.slot), -1);
  EXPECT_TRUE(recording::allCalls().empty()) << "GL was called before the whole file was read";
  expectSlotsUntouched();
  expectNoDescriptorKept();
}

const Bytes kGood2x2 = tgaFile(2, 2, 24, kTwoByTwoBgr);

// A 2 x 2 image of the given depth with far more pixel data than any depth needs, so that only
// the depth can reject it.
Bytes depthOnly(int bits) { return tgaFile(2, 2, bits, pattern(64)); }

INSTANTIATE_TEST_SUITE_P(
    TgaLoader, BadFiles,
    testing::Values(BadCase{"NoSuchFile", {}, "/nonexistent/texture.tga"}, BadCase{"Directory", {}, "/"},
                    BadCase{"NullPath", {}, nullptr}, BadCase{"SlotBelowTheTable", kGood2x2, "", -1},
                    BadCase{"SlotPastTheTable", kGood2x2, "", kTextureSlots}, BadCase{"EmptyFile", {}},
                    BadCase{"HeaderCutShort", cutTo(kGood2x2, 11)}, BadCase{"ImageIdFollows", withByte(kGood2x2, 0, 4)},
                    BadCase{"ColourMapped", withByte(withByte(kGood2x2, 1, 1), 2, 1)},
                    BadCase{"RunLengthEncoded", withByte(kGood2x2, 2, 10)},
                    BadCase{"Greyscale", withByte(kGood2x2, 2, 3)},
                    BadCase{"ColourMapSpecificationSet", withByte(kGood2x2, 7, 24)},
                    BadCase{"XOriginSet", withByte(kGood2x2, 9, 1)}, BadCase{"YOriginSet", withByte(kGood2x2, 10, 1)},
                    BadCase{"ImageSpecificationCutShort", cutTo(kGood2x2, 17)},
                    BadCase{"PixelDataOneByteShort", cutTo(kGood2x2, kGood2x2.size() - 1)},
                    BadCase{"NoPixelData", cutTo(kGood2x2, 18)},
                    BadCase{"LargePixelDataOneByteShort", tgaFile(200, 200, 32, pattern(159999))},
                    // 17 GB claimed, 16 bytes given: fails on the header, not on an allocation of the claim.
                    BadCase{"HugeClaimTinyData", tgaFile(65535, 65535, 32, pattern(16))},
                    // Above the largest side any GL here takes, with every pixel given: refused on the
                    // header, before a read that at 8192 x 8192 would be 256 MB.
                    BadCase{"WiderThanTaken", tgaFile(4097, 1, 24, pattern(12291))},
                    BadCase{"TallerThanTaken", tgaFile(1, 4097, 32, pattern(16388))},
                    BadCase{"SquareClaim8192", tgaFile(8192, 8192, 32, pattern(16))},
                    // 8 and 16 bits: GL would read 4 bytes a pixel from a buffer of 1 or 2 a pixel.
                    BadCase{"Depth8", depthOnly(8)}, BadCase{"Depth16", depthOnly(16)},
                    // Below 8 bits the byte step per pixel would be 0.
                    BadCase{"Depth0", depthOnly(0)}, BadCase{"Depth7", depthOnly(7)}, BadCase{"Depth25", depthOnly(25)},
                    BadCase{"Depth48", depthOnly(48)}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// ---- Files that are not regular files ------------------------------------------------------------

class TgaLoaderPipes : public LoaderTest, public testing::Test {
 protected:
  void SetUp() override {
    start();
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
  void TearDown() override { unlink(path.c_str()); }
  const std::string path = testing::TempDir() + "tga_loader_test_pipe.tga";
};

TEST_F(TgaLoaderPipes, AreRefusedWithoutWaitingOrReading) {
  // A writer that has put a whole good file in it: still not a file, and nothing is read.
  const int writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, kGood2x2.data(), kGood2x2.size()), static_cast<ssize_t>(kGood2x2.size()));
  const int freeDescriptor = lowestFreeDescriptor();
  EXPECT_EQ(loadTgaTexture(path.c_str(), kParticleTextureSlot), -1);
  EXPECT_EQ(lowestFreeDescriptor(), freeDescriptor);
  char waiting[64];
  EXPECT_EQ(read(writer, waiting, sizeof waiting), static_cast<ssize_t>(kGood2x2.size())) << "the loader read the pipe";
  close(writer);

  // No writer: opening it for reading the usual way would wait for one forever.
  EXPECT_EQ(loadTgaTexture(path.c_str(), kParticleTextureSlot), -1);

  EXPECT_TRUE(recording::allCalls().empty());
  expectSlotsUntouched();
}

// ---- Uploads GL refuses -------------------------------------------------------------------------

class TgaLoaderUploads : public LoaderTest, public testing::Test {
 protected:
  void SetUp() override { start(); }
  const std::string good = writeFile("uploads_good", kGood2x2);
};

TEST_F(TgaLoaderUploads, AFailedUploadReturnsMinusOneAndKeepsTheSlot) {
  recording::textureImageError = GL_OUT_OF_MEMORY;

  EXPECT_EQ(loadTgaTexture(good.c_str(), kParticleTextureSlot), -1);
  EXPECT_EQ(recording::callsNamed(recording::allCalls(), "glTexImage2D").size(), 1u);
  expectSlotsUntouched();
  expectNoDescriptorKept();

  // The GL takes the next image: the slot gets the name of that load.
  recording::textureImageError = GL_NO_ERROR;
  EXPECT_EQ(loadTgaTexture(good.c_str(), kParticleTextureSlot), 2);
  EXPECT_EQ(textureIds[kParticleTextureSlot], 2u);
}

TEST_F(TgaLoaderUploads, AnErrorLeftFromBeforeIsNotTakenForTheUploads) {
  recording::textureImageError = GL_INVALID_ENUM;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);  // someone else's error
  recording::textureImageError = GL_NO_ERROR;

  EXPECT_EQ(loadTgaTexture(good.c_str(), kParticleTextureSlot), 1);
  EXPECT_EQ(textureIds[kParticleTextureSlot], 1u);
}

// ---- Slots --------------------------------------------------------------------------------------

class TgaLoaderSlots : public LoaderTest, public testing::Test {
 protected:
  void SetUp() override { start(); }
};

TEST_F(TgaLoaderSlots, ASecondLoadTakesANewNameAndAFailureKeepsIt) {
  const std::string good = writeFile("slots_good", kGood2x2);
  const std::string bad = writeFile("slots_bad", cutTo(kGood2x2, 20));

  EXPECT_EQ(loadTgaTexture(good.c_str(), 0), 1);
  EXPECT_EQ(loadTgaTexture(good.c_str(), kParticleTextureSlot), 2);
  EXPECT_EQ(loadTgaTexture(good.c_str(), kParticleTextureSlot), 3);  // replaces 2, which stays alive
  EXPECT_EQ(loadTgaTexture(bad.c_str(), kParticleTextureSlot), -1);
  EXPECT_EQ(loadTgaTexture(good.c_str(), kTextureSlots - 1), 4);

  EXPECT_EQ(textureIds[0], 1u);
  EXPECT_EQ(textureIds[kParticleTextureSlot], 3u);
  EXPECT_EQ(textureIds[kTextureSlots - 1], 4u);
  EXPECT_EQ(recording::callsNamed(recording::allCalls(), "glTexImage2D").size(), 4u);
  // The last texture loaded is the one left bound.
  EXPECT_EQ(recording::callsNamed(recording::allCalls(), "glBindTexture").back(),
            (Call{"glBindTexture", {GL_TEXTURE_2D, 4}}));
  expectNoDescriptorKept();
}

// ---- The programs -------------------------------------------------------------------------------

TEST(TgaLoaderInPrograms, NeverLoadATextureAndBindTheEmptySlot) {
  recording::runProgram(particles02Main, {.frames = 2});
  const recording::Calls all = recording::allCalls();
  EXPECT_TRUE(recording::callsNamed(all, "glGenTextures").empty());
  EXPECT_TRUE(recording::callsNamed(all, "glTexImage2D").empty());
  const std::vector<Call> binds = recording::callsNamed(all, "glBindTexture");
  ASSERT_FALSE(binds.empty());
  for (const Call& bind : binds) {
    EXPECT_EQ(bind, (Call{"glBindTexture", {GL_TEXTURE_2D, 0}}));
  }
  for (GLuint id : textureIds) {
    EXPECT_EQ(id, 0u);
  }
}

}  // namespace
