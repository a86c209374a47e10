// The worker's scheduler: when the machine (machine.mjs) draws a frame, and what the page hears of
// it. Live, each display refresh draws as many frames as the speed asks (fixed-step programs) or
// one frame with the clock run at the speed (timed ones). Stepped frames and the frames of a trip
// see the clock move a fixed step after each frame, as the gallery's frame tap does: frame k reads
// k times the step. A trip draws all but its last frame without showing them, in slices, so the
// worker still hears a pause or a cancel.
//
// Going to a frame puts back the last snapshot before it and draws on from there; every few frames
// a snapshot is kept. A trap or an exit in a frame's display leaves the frame before it: a fresh
// instance from a snapshot draws on to that frame, paused, so the page keeps the moment the program
// failed at. Going past it runs into the same failure again.
//
// A request that shows a frame is answered once that frame is on the canvas (a display refresh
// has passed since it was drawn); one made during a trip, once the trip is over (protocol.mjs).
import { SPEEDS } from "./rates.mjs";
import { reply } from "./protocol.mjs";
import { freshClock, guarded, keepSnapshot, machine, restart, restore } from "./machine.mjs";
import { readFrame } from "./gl_context.mjs";
import { drawList, inspector, TRAIL_FRAMES } from "./study_tools.mjs";

const SEEK_SNAPSHOTS = 128;  // snapshots a long trip keeps on its way, about
const NEAR_FRAMES = 32;      // a trip longer than twice this keeps a snapshot this many frames before its end
const SEEK_SLICE_MS = 50;    // ms of a trip before the worker looks at its messages again

const post = (message) => self.postMessage(message);

export const scheduler = {
  paused: false,
  seek: null,        // the trip under way: { target, from, started, quiet, live, waiting }
  still: false,      // the program asked for no more frames: its last one stays on the canvas
  workMs: null,      // ms of the last frame's display
  workTotalMs: 0,    // ms of every display so far, and how many (benchmarks take differences)
  workFrames: 0,
  frameTimes: [],    // when recent live frames were drawn, for frames per second
  presented: 0,      // the last frame a display refresh has passed since
  shownDraws: 0,     // displays shown so far, and how many of them a refresh has passed since
  presentedDraws: 0,
  showing: [],       // replies due once a refresh has passed: { id, drawn, value }
  orphans: [],       // the replies a trip the program ended in was to give
  failures: 0,       // failures in a frame's display the worker came back from
};

// The machine's lines are held while a trip is under way; its end ends the trip.
export function connect() {
  machine.holding = () => scheduler.seek !== null;
  machine.onEnd = () => {
    scheduler.orphans.push(...(scheduler.seek?.waiting ?? []));
    scheduler.seek = null;
  };
}

function stateNow(extra = {}) {
  const s = scheduler;
  const since = performance.now() - 1000;
  while (s.frameTimes.length > 0 && s.frameTimes[0] < since) s.frameTimes.shift();
  return {
    frame: machine.frame,
    workMs: s.workMs,
    workTotalMs: s.workTotalMs,
    workFrames: s.workFrames,
    furthest: machine.clock.furthest,
    offStep: machine.clock.offStep,
    paused: s.paused,
    refreshes: machine.clock.refreshes,
    speed: machine.clock.speed,
    seeking: s.seek && { target: s.seek.target },
    snapshots: {
      count: machine.snapshots.list.length, bytes: machine.snapshots.bytes, held: machine.snapshots.heldBytes,
      spacing: machine.snapshots.spacing,
      totalMs: machine.snapshotTotalMs,
    },
    fps: s.paused || s.seek ? 0 : s.frameTimes.length,
    presented: s.presented,
    still: s.still,
    failing: machine.failing,
    ...extra,
  };
}

export function report(extra = {}) {
  inspector.refreshed();
  post({ type: "state", ...stateNow(extra) });
}

export const answer = (id, value = null) => post(reply(id, value));

// `id`'s reply once the frame shown now is on the canvas; its value made then (the state by default).
function answerShown(id, value = () => stateNow()) {
  scheduler.showing.push({ id, drawn: scheduler.shownDraws, value });
  answerPresented();
}

// `id`'s reply once the trip under way is over (or at once, as answerShown, when there is none).
// `capture`: the reply is the frame the trip ends at, read as it is drawn.
export function answerAfterTrip(id, { value, capture = false } = {}) {
  if (!scheduler.seek) {
    if (capture && !machine.ended && machine.context.gl) answer(id, readFrame());
    else if (capture) answer(id, null);
    else answerShown(id, value);
    return;
  }
  scheduler.seek.waiting.push({ id, value, capture });
}

function answerPresented() {
  const s = scheduler;
  if (s.seek && !machine.ended) return;
  const due = s.showing.filter((entry) => entry.drawn <= s.presentedDraws || machine.ended);
  if (due.length === 0) return;
  s.showing = s.showing.filter((entry) => !due.includes(entry));
  for (const entry of due) answer(entry.id, entry.value());
}

// A trip is over (`waiting`, its replies): a capture's answer is the frame drawn now.
function tripOver(waiting) {
  for (const { id, value, capture } of waiting) {
    if (capture) answer(id, machine.ended || !machine.context.gl ? null : readFrame());
    else answerShown(id, value);
  }
}

function orphansOver() {
  const orphans = scheduler.orphans;
  scheduler.orphans = [];
  tripOver(orphans);
}

// A trip to `target` from the frame the program is at; the replies of a trip it takes over wait
// for its end.
function beginTrip(target, fields = {}) {
  const waiting = [...(scheduler.seek?.waiting ?? []), ...scheduler.orphans];
  scheduler.orphans = [];
  scheduler.seek = { target, from: machine.frame, started: performance.now(), waiting, ...fields };
}

// A long trip keeps about SEEK_SNAPSHOTS snapshots on its way, whatever its length: as many as
// the budget would leave once thinned, without taking the ones it would drop.
function seekSpacing() {
  const seek = scheduler.seek;
  const length = seek ? seek.target - seek.from : 0;
  return length > SEEK_SNAPSHOTS ? 2 ** Math.ceil(Math.log2(length / SEEK_SNAPSHOTS)) : 0;
}

// Whether the frame just drawn is the one a long trip keeps a snapshot at, NEAR_FRAMES before its
// end: steps back from where it ends then draw a few frames, however far apart the snapshots are.
function nearEnd() {
  const seek = scheduler.seek;
  return seek !== null && seek.target - seek.from > 2 * NEAR_FRAMES && machine.frame === seek.target - NEAR_FRAMES
    && !machine.snapshots.list.some((snapshot) => snapshot.frame === machine.frame);
}

// One frame: the clock moves `beforeMs` before the display and `afterMs` after it (a frame drawn
// before reads the clock it read then).
function drawFrame(beforeMs, afterMs, shown) {
  const s = scheduler;
  const { clock, output } = machine;
  if (machine.ended) return false;
  const clockBefore = clock.ms;
  clock.beforeFrame(beforeMs);
  machine.skipping = !shown;
  // A frame drawn again (after going back to a snapshot) printed its lines the first time.
  output.muted = machine.frame < clock.furthest;
  output.frame = machine.frame + 1;
  const start = performance.now();
  // The inspector keeps the frames that can still be seen: all shown ones, the last of a trip's.
  inspector.frameStart(shown || (s.seek !== null && s.seek.target - machine.frame <= TRAIL_FRAMES),
                       !s.paused && !s.seek, machine.canvas.height);
  const recording = drawList.frameStart(s.paused, shown);
  let drew = 0;
  machine.displaying = true;
  const ok = guarded(() => {
    const exports = machine.instance.exports;
    if (recording) exports.runtime_draws_record(1);
    drew = exports.runtime_display();
    if (recording) exports.runtime_draws_record(0);
  });
  machine.displaying = false;
  output.muted = false;
  output.frame = machine.frame;
  output.due();
  machine.skipping = false;
  if (!ok) {
    keepMoment();
    return false;
  }
  if (recording) drawList.frameDrawn(machine.frame + 1, performance.now() - start, machine.canvas.height);
  if (!drew) {
    // No frame was posted (no glutPostRedisplay since the last): the program shows its last frame
    // and waits, as under native GLUT, until a resize posts one again. The clock stays.
    clock.ms = clockBefore;
    s.still = true;
    return false;
  }
  s.still = false;
  if (shown) s.shownDraws += 1;
  // What the inspector keeps of the frame counts in the frame's work.
  inspector.frameDrawn(machine.frame + 1, machine.canvas.height);
  s.workMs = performance.now() - start;
  s.workTotalMs += s.workMs;
  s.workFrames += 1;
  clock.afterFrame(afterMs);
  if (machine.snapshots.due(clock.frame, seekSpacing())) keepSnapshot();
  else if (nearEnd()) keepSnapshot(true);
  return true;
}

function tick() {
  const s = scheduler;
  requestAnimationFrame(tick);
  // A refresh has passed since the last frame was drawn: it is on its way to the screen.
  if (!s.seek) {
    s.presentedDraws = s.shownDraws;
    if (s.presented !== machine.frame) {
      s.presented = machine.frame;
      if (s.paused || machine.ended) report();
    }
    answerPresented();
  }
  if (machine.ended || s.paused || s.seek) return;
  const now = performance.now();
  const { frames, stepMs } = machine.clock.refresh(now);
  if (frames === 0) return;
  for (let i = 0; i < frames; ++i) {
    if (!drawFrame(stepMs, 0, true)) break;
    s.frameTimes.push(now);
  }
  report();
}

export function beginTicks() {
  requestAnimationFrame(tick);
}

// The display of the frame after the one the program is at has failed (machine.ended says how): a
// fresh instance from the last snapshot before that frame draws on to it, paused, with frames
// enough for the inspector's trail. A failure there too (or nothing to go back to) ends the program.
function keepMoment() {
  const failed = machine.ended;
  const at = machine.frame;
  machine.failing = at + 1;
  machine.ended = null;
  scheduler.failures += 1;
  scheduler.paused = true;
  const back = inspector.open ? TRAIL_FRAMES : 0;
  const from = machine.snapshots.atOrBefore(Math.max(0, at - 1 - back));
  const gl = machine.context.gl;
  if (from && restore(from, true)) {
    // The failed frame's draws so far are on the canvas: at frame 0 nothing is drawn over them.
    if (gl && !gl.isContextLost()) gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    beginTrip(at, { quiet: true });
    setTimeout(seekSlice, 0);
    return;
  }
  machine.ended ??= failed;
  orphansOver();
}

// Goes on towards the trip's target for a slice of time, then lets the worker hear its messages.
function seekSlice() {
  const s = scheduler;
  const seek = s.seek;
  if (!seek || machine.ended) {
    if (machine.ended) orphansOver();
    return;
  }
  const sliceEnd = performance.now() + SEEK_SLICE_MS;
  while (machine.frame < seek.target && performance.now() < sliceEnd) {
    if (drawFrame(0, machine.clock.stepMs, machine.frame + 1 === seek.target)) continue;
    if (!s.still) {
      if (machine.ended) orphansOver();
      return;
    }
    break;  // a still program has no more frames to go to: the trip ends at its last one
  }
  if (machine.frame < seek.target && !s.still) {
    report();
    setTimeout(seekSlice, 0);
    return;
  }
  s.seek = null;
  machine.output.flush();  // the trip's lines
  s.paused = true;
  if (seek.live) {
    s.paused = false;
    machine.clock.resume(performance.now());
  }
  tripOver(seek.waiting);
  if (seek.quiet) report();
  else report({ arrived: { frames: machine.frame, ms: performance.now() - seek.started } });
}

// Frame `target`, paused: from the last snapshot before it when that is nearer than the frame the
// program is at (or the target is behind it), else on from here; the frames on the way not shown.
// `again` draws the frame the program is at once more (after a resize or a restored context);
// `back`: frames at least to draw on the way, when the snapshots allow.
export function goTo(target, { quiet = false, again = false, back = 0 } = {}) {
  if (machine.ended) return;
  target = Math.max(1, target);
  scheduler.paused = true;
  const from = machine.snapshots.atOrBefore(Math.max(0, target - 1 - back));
  const behind = target < machine.frame || (again && target === machine.frame);
  if ((behind || from.frame > machine.frame) && !restore(from)) return;
  // A trip under way goes on to the new target in its own slices.
  const going = Boolean(scheduler.seek);
  beginTrip(target, { quiet });
  if (!going) seekSlice();
}

// The paused frame drawn again (after a resize, a restored context, for an instrument).
export function redraw(back = 0) {
  goTo(machine.frame, { again: true, quiet: true, back });
}

export const redrawable = () => scheduler.paused && !scheduler.seek && machine.frame > 0 && !machine.ended;

// The trip a program opened at a frame starts with: on from its first frame.
export function openAt(frame) {
  if (machine.ended) return;
  scheduler.paused = true;
  beginTrip(frame);
  seekSlice();
}

// The requests that move the program (protocol.mjs); each answers its `id` once.
export const moves = {
  run({ id }) {
    if (scheduler.seek) {
      // A redraw of the paused frame (an instrument's, a resize's) runs on once it is drawn.
      if (scheduler.seek.quiet) scheduler.seek.live = true;
    } else {
      scheduler.paused = false;
      machine.clock.resume(performance.now());
      report();
    }
    answer(id, stateNow());
  },
  pause({ id }) {
    scheduler.paused = true;
    if (scheduler.seek) scheduler.seek.live = false;  // a tweak's trip stays paused once there
    report();
    answerAfterTrip(id);
  },
  step({ id }) {
    if (!scheduler.seek && !machine.ended) {
      scheduler.paused = true;
      // After live frames the clock still reads what the last one saw: a step moves it on first.
      drawFrame(machine.clock.ahead ? 0 : machine.clock.stepMs, machine.clock.stepMs, true);
      report();
    }
    answerAfterTrip(id);
  },
  speed({ speed, id }) {
    if (SPEEDS.includes(speed)) machine.clock.speed = speed;
    report();
    answer(id, stateNow());
  },
  moveTo({ frame, id }) {
    goTo(frame);
    answerAfterTrip(id);
  },
  // Pixels are read as a frame is drawn: the frame shown now is drawn again for them.
  framePixels({ frame, id }) {
    goTo(frame, { again: true });
    answerAfterTrip(id, { capture: true });
  },
  cancel({ id }) {
    const seek = scheduler.seek;
    if (seek) {
      scheduler.seek = null;
      scheduler.paused = true;
      report({ cancelled: true });
      tripOver(seek.waiting);
    }
    answerShown(id);
  },
  // New values for the tweak build's table: a fresh instance with them, on the clock a program
  // opened at a frame reads, brought to the frame this one was on (or going to), frames not shown.
  tweak({ values, id }) {
    if (machine.ended || !machine.instance) {
      answer(id, null);
      return;
    }
    const s = scheduler;
    const target = Math.max(1, s.seek ? s.seek.target : machine.frame);
    const live = s.seek ? Boolean(s.seek.live) : !s.paused;
    const { pace, stepMs, speed } = machine.clock;
    const clock = freshClock({ pace, stepMs, opened: true });
    clock.speed = speed;
    const waiting = s.seek?.waiting ?? [];
    s.seek = null;
    s.presented = 0;
    s.orphans.push(...waiting);  // the replies of the trip it takes over, answered at the new one's end
    restart(values, clock);
    if (machine.ended) {
      orphansOver();
      answer(id, null);
      return;
    }
    s.paused = true;
    beginTrip(target, { live });
    // A failure on the way leaves the program at the frame before it: the values did not get there.
    const failures = s.failures;
    s.seek.waiting.push({ id, value: () => (machine.ended || s.failures !== failures ? null : { frame: machine.frame }) });
    seekSlice();
  },
  resize({ width, height, id }) {
    machine.canvas.width = width;
    machine.canvas.height = height;
    if (redrawable()) {
      redraw();  // the paused frame again, at the new size
    } else {
      guarded(() => machine.instance.exports.runtime_reshape(width, height));
      report();
    }
    answerAfterTrip(id);
  },
};
