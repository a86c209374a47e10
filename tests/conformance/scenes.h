// The conformance scenes: one small picture per GL 1.1 feature the programs rely on, drawn with
// the same calls the programs make, so that any two ways of drawing them can be compared pixel for pixel.
#pragma once

#include <span>

namespace conformance {

constexpr int kSceneWidth = 300;   // pixels: every scene is drawn in a window of the programs' size
constexpr int kSceneHeight = 300;  // pixels

struct Scene {
  const char* name;   // what the scene is asked for by, e.g. "quad-corner-order"
  const char* shows;  // one line: the feature and what a correct picture looks like
  // Sets the GL state and makes the textures the scene needs; called once, right after the
  // window exists, as the programs' initRenderState is.
  void (*setUp)();
  // Draws the scene after the colour and depth buffers have been cleared; sets both matrices
  // itself, so it draws the same picture in every frame and at every window size.
  void (*draw)();
};

// Every scene, in the order of the documentation's table.
std::span<const Scene> allScenes();

// The scene called `name`, or null.
const Scene* findScene(const char* name);

}  // namespace conformance
