// runtime_probe: a small GLUT program for the page runtime's tests. It prints every size its
// reshape is given, draws a frame counter's colour, and at frame 5 does what its argument says.
//
//   runtime_probe trap   traps (an unreachable instruction) in its 5th display
//   runtime_probe null-write, null-read   writes or reads through a null pointer there
//   runtime_probe bounds   writes just past an array there
//   runtime_probe exit   calls exit(3) in its 5th display
//   runtime_probe loop   never returns from its 5th display
//   runtime_probe still  asks for no more frames after its 5th display (a resize draws one more)
//   runtime_probe time   reads every clock and random source of the C library in main (after two
//                        sleeps) and each display, draws each reading as a band of colour and
//                        prints the clocks' readings in ms, and the random draws, for its first frames
//   runtime_probe        draws on
#include <GL/glut.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace {

constexpr int kFaultFrame = 5;     // the display in which the argument's fault happens
constexpr int kPrintedFrames = 8;  // the frames whose readings the time mode prints
const char* fault = "";
int frame = 0;
float* volatile nowhere = nullptr;  // a null pointer the compiler cannot see through
constexpr int kRecords = 100;
float records[kRecords];
volatile int past = kRecords;  // an index just past the records

// One reading of a clock or random source: its name, its value as the source gives it, and (a
// clock's) the value in ms, as printed.
struct Reading {
  const char* name;
  std::int64_t value;
  std::int64_t ms;
};

template <typename Clock>
Reading chronoReading(const char* name) {
  const auto since = Clock::now().time_since_epoch();
  return {name, static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()),
          static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count())};
}

Reading timespecReading(const char* name, clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  return {name, ns, ns / 1000000};
}

constexpr int kReadings = 11;  // the clocks', then the random sources'
constexpr int kClocks = 9;

void readAll(Reading (&out)[kReadings]) {
  timeval day{};
  gettimeofday(&day, nullptr);
  const std::int64_t dayUs = static_cast<std::int64_t>(day.tv_sec) * 1000000 + day.tv_usec;
  const std::time_t seconds = std::time(nullptr);
  const std::clock_t ticks = std::clock();
  std::random_device device;
  const unsigned int drawn = device();
  std::uint32_t entropy = 0;
  getentropy(&entropy, sizeof entropy);
  const int glut = glutGet(GLUT_ELAPSED_TIME);
  out[0] = {"glut", glut, glut};
  out[1] = {"gettimeofday", dayUs, dayUs / 1000};
  out[2] = {"time", seconds, static_cast<std::int64_t>(seconds) * 1000};
  out[3] = timespecReading("realtime", CLOCK_REALTIME);
  out[4] = timespecReading("monotonic", CLOCK_MONOTONIC);
  out[5] = {"clock", ticks, static_cast<std::int64_t>(ticks) / (CLOCKS_PER_SEC / 1000)};
  out[6] = chronoReading<std::chrono::system_clock>("system_clock");
  out[7] = chronoReading<std::chrono::steady_clock>("steady_clock");
  out[8] = chronoReading<std::chrono::high_resolution_clock>("high_resolution_clock");
  out[9] = {"random_device", drawn, 0};
  out[10] = {"getentropy", entropy, 0};
}

void printAll(const Reading (&readings)[kReadings]) {
  std::printf("clocks at %d:", frame);
  for (int i = 0; i < kClocks; ++i) std::printf(" %s=%lld", readings[i].name, static_cast<long long>(readings[i].ms));
  std::printf("\nchance at %d:", frame);
  for (int i = kClocks; i < kReadings; ++i)
    std::printf(" %s=%lld", readings[i].name, static_cast<long long>(readings[i].value));
  std::printf("\n");
}

// A band of colour for each reading, from every bit of its value.
void drawReadings(const Reading (&readings)[kReadings]) {
  glBegin(GL_QUADS);
  for (int i = 0; i < kReadings; ++i) {
    std::uint64_t mixed = static_cast<std::uint64_t>(readings[i].value) * 0x9e3779b97f4a7c15ull;
    mixed ^= mixed >> 29;
    mixed *= 0xbf58476d1ce4e5b9ull;
    mixed ^= mixed >> 32;
    glColor3ub(static_cast<GLubyte>(mixed), static_cast<GLubyte>(mixed >> 8), static_cast<GLubyte>(mixed >> 16));
    const float bottom = -1.0f + 2.0f * static_cast<float>(i) / kReadings;
    const float top = -1.0f + 2.0f * static_cast<float>(i + 1) / kReadings;
    glVertex2f(-1.0f, bottom);
    glVertex2f(1.0f, bottom);
    glVertex2f(1.0f, top);
    glVertex2f(-1.0f, top);
  }
  glEnd();
}

void reshape(int width, int height) {
  std::printf("reshape %d %d\n", width, height);
  glViewport(0, 0, width, height);
}

void display() {
  ++frame;
  if (frame == kFaultFrame) {
    std::fprintf(stderr, "runtime_probe: %s at frame %d\n", fault, frame);
    if (std::strcmp(fault, "trap") == 0) __builtin_trap();
    if (std::strcmp(fault, "null-write") == 0) *nowhere = 1.0f;
    if (std::strcmp(fault, "null-read") == 0) records[0] = *nowhere;
    if (std::strcmp(fault, "bounds") == 0) records[past] = 1.0f;
    if (std::strcmp(fault, "exit") == 0) std::exit(3);
    if (std::strcmp(fault, "loop") == 0) {
      for (volatile int spin = 0;; spin = spin + 1) {
      }
    }
  }
  glClearColor(static_cast<float>(frame % 256) / 255.0f, 0.5f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (std::strcmp(fault, "time") == 0) {
    Reading readings[kReadings];
    readAll(readings);
    drawReadings(readings);
    if (frame <= kPrintedFrames) printAll(readings);
  }
  glutSwapBuffers();
  if (frame < kFaultFrame || std::strcmp(fault, "still") != 0) glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  if (argc > 1) fault = argv[1];
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(300, 300);
  glutCreateWindow("runtime_probe");
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  if (std::strcmp(fault, "time") == 0) {
    // Sleeps, for a while and until an instant on the monotonic clock a second on: both return
    // at once, and the clocks read as before them.
    usleep(1000);
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += 1;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    Reading readings[kReadings];
    readAll(readings);
    printAll(readings);
  }
  std::printf("runtime_probe: started\n");
  glutMainLoop();
  return 0;
}
