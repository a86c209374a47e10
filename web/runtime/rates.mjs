// The clock's terms shared by the page and the worker: the speeds a program may run at, and the
// fixed step of stepped and sought frames.
export const SPEEDS = [0.25, 0.5, 1, 2, 4];  // frames per refresh, or the clock's rate
export const LINK_STEP_MS = 16;  // ms the clock moves per frame on the way to a link's frame, the gallery's step
