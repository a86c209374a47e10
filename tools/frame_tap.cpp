// frame_tap: a preload library that counts a program's frames at glutSwapBuffers, and can save
// chosen frames or end the program after a chosen frame. The programs themselves take no options.
//
//   LD_PRELOAD=libframe_tap.so, with any of:
//   FRAME_TAP_SAVE_FROM=N  FRAME_TAP_SAVE_COUNT=K  [FRAME_TAP_SAVE_EVERY=S]  FRAME_TAP_DIR=dir
//       saves K frames, N, N+S, N+2S, ... (counting from 1; S is 1 unless given) as
//       dir/frame-NNNNNN.ppm, read from the back buffer just before the swap
//   FRAME_TAP_STREAM_FD=fd   writes the saved frames one after another to the open file
//                            descriptor fd (a pipe) instead of into files, each a binary PPM
//   FRAME_TAP_EXIT_AFTER=N   ends the program (status 0) right after its Nth frame
//   FRAME_TAP_MAX_FPS=F      holds each swap back to at most F frames a second, as a display's
//                            refresh would (the timed programs' look depends on it)
//   FRAME_TAP_WINDOW=WxH     resizes the window to W x H pixels after the first frame (to
//                            measure what drawing costs apart from filling pixels)
//   FRAME_TAP_STEP_MS=S      answers glutGet(GLUT_ELAPSED_TIME) with a clock that advances S ms
//                            per frame: frame k (counting from 1) reads k * S, so every frame of
//                            a timed program, the first included, steps by exactly S
//   FRAME_TAP_REPORT=path    writes "frames <n>", "seconds <s>" (first to last swap) and
//                            "renderer <GL_RENDERER>" at exit
//   FRAME_TAP_POOL_AT=N  FRAME_TAP_POOL_OUT=path
//                            writes the program's pool as it is after its Nth frame, as JSON
//                            (pool_dump.h), found through the program's symbol table
#include <GL/gl.h>
#include <GL/glut.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "tools/pool_dump.h"

namespace {

long framesDrawn = 0;    // swaps seen so far
double firstSwapAt = 0;  // seconds, monotonic clock
double lastSwapAt = 0;
long saveFrom = 0;           // first frame to save, 0 for none
long saveCount = 0;          // how many frames to save
long saveEvery = 1;          // frames between two saved ones
long exitAfter = 0;          // frame after which to end the program, 0 for never
double minFrameSeconds = 0;  // shortest time between two swaps, 0 for no limit
long stepMs = 0;             // fixed clock step per frame, ms; 0 for the real clock
const char* saveDir = ".";
int streamFd = -1;  // descriptor the saved frames are written to, -1 for files in saveDir
const char* reportPath = nullptr;
long poolAt = 0;  // frame after which to write the pool, 0 for never
const char* poolPath = nullptr;
bool configured = false;
int resizeWidth = 0;  // window size asked for by FRAME_TAP_WINDOW, 0 for none
int resizeHeight = 0;
char renderer[256] = "";  // the GL renderer's name, read at the first swap

long numberFrom(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void writeReport() {
  if (reportPath == nullptr) {
    return;
  }
  if (std::FILE* out = std::fopen(reportPath, "w")) {
    std::fprintf(out, "frames %ld\nseconds %.6f\nrenderer %s\n", framesDrawn, lastSwapAt - firstSwapAt, renderer);
    std::fclose(out);
  }
}

void configure() {
  configured = true;
  saveFrom = numberFrom("FRAME_TAP_SAVE_FROM");
  saveCount = numberFrom("FRAME_TAP_SAVE_COUNT");
  saveEvery = numberFrom("FRAME_TAP_SAVE_EVERY");
  if (saveEvery < 1) {
    saveEvery = 1;
  }
  exitAfter = numberFrom("FRAME_TAP_EXIT_AFTER");
  stepMs = numberFrom("FRAME_TAP_STEP_MS");
  if (const long maxFps = numberFrom("FRAME_TAP_MAX_FPS"); maxFps > 0) {
    minFrameSeconds = 1.0 / static_cast<double>(maxFps);
  }
  if (std::getenv("FRAME_TAP_STREAM_FD") != nullptr) {
    streamFd = static_cast<int>(numberFrom("FRAME_TAP_STREAM_FD"));
  }
  if (const char* dir = std::getenv("FRAME_TAP_DIR")) {
    saveDir = dir;
  }
  reportPath = std::getenv("FRAME_TAP_REPORT");
  poolAt = numberFrom("FRAME_TAP_POOL_AT");
  poolPath = std::getenv("FRAME_TAP_POOL_OUT");
  if (const char* window = std::getenv("FRAME_TAP_WINDOW")) {
    std::sscanf(window, "%dx%d", &resizeWidth, &resizeHeight);
  }
  std::atexit(writeReport);
}

// All of `size` bytes to the descriptor, across short writes; false if it is closed or broken.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The back buffer as a binary PPM, top row first.
void saveFrame(long frame) {
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int width = viewport[2];
  const int height = viewport[3];
  if (width <= 0 || height <= 0) {
    return;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

  char header[64];
  const int headerSize = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> ppm(header, header + headerSize);
  ppm.reserve(ppm.size() + pixels.size());
  for (int y = height - 1; y >= 0; --y) {
    const auto* start = pixels.data() + static_cast<std::size_t>(y) * row;
    ppm.insert(ppm.end(), start, start + row);
  }
  if (streamFd >= 0) {
    if (!writeAll(streamFd, ppm.data(), ppm.size())) {
      std::fprintf(stderr, "frame_tap: the reader of the frames went away at frame %ld\n", frame);
      std::exit(1);
    }
    return;
  }
  char path[4096];
  std::snprintf(path, sizeof path, "%s/frame-%06ld.ppm", saveDir, frame);
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    return;
  }
  std::fwrite(ppm.data(), 1, ppm.size(), out);
  std::fclose(out);
}

}  // namespace

extern "C" int glutGet(GLenum state) {
  using GetFunction = int (*)(GLenum);
  static const auto realGet = reinterpret_cast<GetFunction>(dlsym(RTLD_NEXT, "glutGet"));
  if (!configured) {
    configure();
  }
  if (state == GLUT_ELAPSED_TIME && stepMs > 0) {
    return static_cast<int>((framesDrawn + 1) * stepMs);  // the frame being drawn, counting from 1
  }
  return realGet(state);
}

extern "C" void glutSwapBuffers() {
  using SwapFunction = void (*)();
  static const auto realSwap = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
  if (!configured) {
    configure();
  }
  if (renderer[0] == '\0') {
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
      std::snprintf(renderer, sizeof renderer, "%s", name);
    }
  }
  ++framesDrawn;
  if (saveFrom > 0 && framesDrawn >= saveFrom && (framesDrawn - saveFrom) % saveEvery == 0 &&
      (framesDrawn - saveFrom) / saveEvery < saveCount) {
    saveFrame(framesDrawn);
  }
  if (minFrameSeconds > 0 && framesDrawn > 1) {
    const double wait = lastSwapAt + minFrameSeconds - now();
    if (wait > 0) {
      const timespec pause{static_cast<time_t>(wait),
                           static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
      nanosleep(&pause, nullptr);
    }
  }
  if (poolAt > 0 && framesDrawn == poolAt && poolPath != nullptr && !writePoolDump(poolPath, framesDrawn)) {
    std::fprintf(stderr, "frame_tap: could not write the pool of frame %ld to %s\n", framesDrawn, poolPath);
    std::exit(1);
  }
  realSwap();
  lastSwapAt = now();
  if (framesDrawn == 1) {
    firstSwapAt = lastSwapAt;
    if (resizeWidth > 0 && resizeHeight > 0) {
      glutReshapeWindow(resizeWidth, resizeHeight);
    }
  }
  if (exitAfter > 0 && framesDrawn >= exitAfter) {
    std::exit(0);
  }
}
