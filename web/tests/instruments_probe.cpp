// instruments_probe: a program for the tests of the page's instruments (the inspector, the draw
// list). Its 1000 particles each draw a block of 500 points: 500,000 points a frame, under the
// frame's one glBegin(GL_POINTS) in even frames, and in odd frames in glBegin/glEnd pairs of 4
// points (125,001 of them). Each launch seeds rand from the address of a fresh allocation, never
// freed, so where the particles go follows the program's heap: anything else allocating in it
// while the program runs changes the frames drawn.
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>

#include "frame/frame.h"
#include "frame/record.h"

namespace {

struct Probe {
  float x;
  float y;
  float dx;  // units per frame
  float dy;
  int age;   // frames since launch
  int life;  // frames it flies
};
constexpr RecordField kProbeFields[] = {
    PARTICLE_FIELD(Probe, x, "units"),          PARTICLE_FIELD(Probe, y, "units"),
    PARTICLE_FIELD(Probe, dx, "units a frame"), PARTICLE_FIELD(Probe, dy, "units a frame"),
    PARTICLE_CLOCK(Probe, age, "frames"),       PARTICLE_FIELD(Probe, life, "frames"),
};
static_assert(describesRecord<Probe>(kProbeFields));

[[maybe_unused]] RecordDescription describeRecord(const Probe*) { return describe(kProbeFields); }

constexpr int kParticleCount = 1000;
constexpr int kPointsEach = 500;  // a block of 25 by 20
constexpr int kBlockWidth = 25;
constexpr float kPointSpacing = 0.04f;  // units
constexpr int kPointsADraw = 4;         // in odd frames
Probe particles[kParticleCount];
int frame = 0;  // frames walked

float randomIn(float low, float high) {
  return low + (high - low) * static_cast<float>(std::rand() % 10000) / 10000.0f;
}

void spawnParticle(int i) {
  void* fresh = std::malloc(16);
  std::srand(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(fresh)));
  Probe& p = particles[i];
  p.x = randomIn(-15, 15);
  p.y = randomIn(-15, 15);
  p.dx = randomIn(-0.3f, 0.3f);
  p.dy = randomIn(-0.3f, 0.3f);
  p.age = 0;
  p.life = 2 + std::rand() % 10;
}

void stepParticle(Probe& p) {
  glColor3f(1.0f, 0.6f, 0.2f);
  for (int k = 0; k < kPointsEach; ++k) {
    glVertex3f(p.x + static_cast<float>(k % kBlockWidth) * kPointSpacing,
               p.y + static_cast<float>(k / kBlockWidth) * kPointSpacing, 0);
    if (frame % 2 == 1 && k % kPointsADraw == kPointsADraw - 1) {
      glEnd();  // the frame's glEnd closes the last one opened here
      glBegin(GL_POINTS);
    }
  }
  p.x += p.dx;
  p.y += p.dy;
  if (++p.age >= p.life) {
    spawnParticle(static_cast<int>(&p - particles));  // no GL call: safe inside the frame's glBegin
  }
}

void walk() {
  ++frame;
  for (Probe& p : particles) {
    stepParticle(p);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv,
                 {
                     .renderState = RenderState::C,
                     .projection = kP45,
                     .rotation = SceneRotation::None,
                     .batching = Batching::PerFrame,
                     .primitive = GL_POINTS,
                     .particleCount = kParticleCount,
                     .spawnParticle = spawnParticle,
                     .walk = walk,
                     .pool = describePool(particles),
                 });
}
