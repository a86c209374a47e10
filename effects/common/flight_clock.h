// The flight-time step of the timed effects: one unit of flight time is 920 ms of real time,
// and every record gains this frame's share of it.
#pragma once

namespace common {

// Flight time every record gains in this frame: frameDeltaMs() / 920, as a float.
extern float flightTimeStep;

// The timed programs' frame-time hook: turns this frame's milliseconds into flightTimeStep.
void takeFrameTime(int deltaMs);

}  // namespace common
