// The demo frame: what every particle program is built from, and what an effect plugs into it.
// A program describes itself with one constant Demo and hands it to runDemo from its main.
#pragma once

#include <GL/gl.h>

#include "frame/record.h"

// ---------------------------------------------------------------------------------------------
// Shared globals (one set per program, living for the whole process)

extern double spinAngle;                  // degrees; +0.5 at the start of every frame, never wrapped
extern double tiltAngle;                  // degrees; +1.6 at the start of every frame, never wrapped
extern float colorClock;                  // +0.5 at the end of every frame; spawn rules that cycle colour read it
constexpr int kTextureSlots = 32;         // entries in textureIds
constexpr int kParticleTextureSlot = 6;   // the entry the textured effects bind every frame
extern GLuint textureIds[kTextureSlots];  // texture names filled by loadTgaTexture; all 0 at start

// A uniform pseudo-random integer from 0 to n - 1, from the C library's (never seeded) rand.
int randomBelow(int n);

// ---------------------------------------------------------------------------------------------
// The fixed choices of a program

// How the GL state is set once at start (initRenderState).
enum class RenderState {
  A,  // depth test, additive blending, alpha test at 0.7, smooth shading, 2D texturing, hints
  B,  // as A with blending and the alpha test left disabled: the last fragment drawn wins
  C,  // A's first six steps with the alpha test at 0.5, then glColorMaterial once; no texturing
};

// The perspective projection that reshape sets.
struct Projection {
  double fieldOfViewDeg;  // vertical field of view, degrees
  double farPlane;        // distance of the far clipping plane; the near one is always 0.01
};
constexpr Projection kP45{45.0, 100.0};    // shows about 41 units at the scene's depth of 50
constexpr Projection kP90{90.0, 250.0};    // about 100 units
constexpr Projection kP160{160.0, 100.0};  // the scene shrinks to a small centre part

// How the whole scene is turned after it has been moved 50 units away.
enum class SceneRotation {
  None,         // the counters still advance
  SpinAndTilt,  // glRotated(spinAngle, 0, 1, 0), then glRotated(tiltAngle, 1, 0, 1)
  ZSpin,        // glRotated(spinAngle, 0, 0, 1): a turn about the viewing axis
};

// Where glBegin/glEnd go.
enum class Batching {
  PerParticle,  // each particle's step opens and closes its own primitive
  PerFrame,     // one glBegin(primitive) before the walk and one glEnd after it
};

// Everything the frame reads from a program: its frame-level choices and its effect's hooks.
struct Demo {
  RenderState renderState;
  Projection projection;
  SceneRotation rotation;
  Batching batching;
  GLenum primitive;   // what is drawn: the frame opens it around the walk under PerFrame,
                      // each step opens its own under PerParticle
  int particleCount;  // records in the program's pool

  // (Re)launches record `index` in place. Makes no GL call, so a step may call it inside glBegin.
  void (*spawnParticle)(int index);
  // The per-particle step on record `index`: position, colour, vertices, fading, timing, respawn.
  // The frame calls it for every index in turn, unless the program hands it the whole walk.
  void (*stepParticle)(int index) = nullptr;
  // The walk over the pool, one call per frame: walkPool<pool, step> (below), instantiated in
  // the program, where the compiler sees the effect's step with the program's constant variant.
  void (*walk)() = nullptr;
  // Timed programs only: receives frameDeltaMs() once per frame, before the clear.
  // Programs without a frame clock leave it null and never read the clock.
  void (*takeFrameTime)(int deltaMs) = nullptr;
  // The pool as built, for tools that read it from the running program: describePool(pool).
  // The frame itself never reads it.
  PoolView pool = {};
};

// The running program's pool view, as runDemo was given it (all zero before, or without one).
extern PoolView runningPool;

// The walk that display runs once per frame, between glBegin and glEnd under PerFrame: `step`
// on every record of `pool`, in index order. A program names its own in its Demo:
// `.walk = walkPool<particles, stepParticle>`.
template <auto& pool, auto step>
void walkPool() {
  for (auto& particle : pool) {
    step(particle);
  }
}

// The program entry: opens the window, sets the render state, fills the pool in index order,
// registers reshape and display and enters GLUT's main loop, which does not return.
int runDemo(int argc, char** argv, const Demo& demo);
