// One streak: a line segment from a head at the particle, in its colour times its brightness,
// to a black tail at four fifths of its position. Shared by the streak fountains and jets.
#pragma once

namespace streak {

// Emits the streak's two vertices (inside the caller's glBegin(GL_LINES)): head colour and
// vertex, then black and the tail vertex, each tail coordinate v - v / 5 kept as a float.
void drawStreak(float x, float y, float z, float red, float green, float blue, float brightness);

}  // namespace streak
