// The fixed render-state variants set once at start, and the perspective projection.
#pragma once

#include "frame/frame.h"

// Sets the whole GL state of `variant`; called once, right after the window exists.
void initRenderState(RenderState variant);

// What reshape does: viewport over the whole drawing area and a fresh perspective projection.
// A drawing area of height 0 is taken as height 1 for the aspect, so the projection stays finite.
void applyProjection(const Projection& projection, int width, int height);
