// The page runtime's worker: one program instance on the canvas it owns (an OffscreenCanvas), its
// GLUT (window, main loop, clock), its WebGL calls and its WASI, driven by the host's messages.
//
// The program's frames run on this worker's display loop. Live, each refresh draws as many frames
// as the speed asks (fixed-step programs) or one frame with the clock run at the speed (timed
// ones). Stepped frames and the frames of a seek see the clock move a fixed step after each frame,
// as the gallery's frame tap does: frame k reads k times the step. A seek draws all but its last
// frame without showing them, in slices, so the worker still hears a pause or a cancel.
//
// Every few frames the worker keeps a snapshot of the instance (snapshots.mjs). Going to a frame
// puts back the last snapshot before it and draws on from there, as a seek; after a snapshot is
// put back the layer sends its whole state to WebGL again, as on a restored context.
//
// A trap or an exit in a frame's display leaves the frame before it: the worker puts back a
// snapshot in a fresh instance of the module and draws on to that frame, paused, so the page keeps
// the moment the program failed at. Going past it runs into the same failure again.
//
// A tweak build (web/editor/tweak.mjs) reads some of its numbers from a table it exports: the
// worker writes their values before main runs, and new values play the program again from its
// start to the frame it was on.
import { WASI, WASIProcExit, OpenFile, File, ConsoleStdout } from "@bjorn3/browser_wasi_shim";
import { Clock } from "./clock.mjs";
import { Output } from "./output.mjs";
import { LINK_STEP_MS, SPEEDS } from "./rates.mjs";
import { Snapshots } from "./snapshots.mjs";
import { webglImports } from "./webgl.mjs";
import { PoolInspector, TRAIL_FRAMES } from "./inspect.mjs";
import { DrawList } from "./draw_list.mjs";
import { trapPlaces } from "./trap_place.mjs";
import { ProgramTime } from "./program_time.mjs";
import { faultKind, faultPlace, readFault } from "./fault.mjs";

const SEEK_SNAPSHOTS = 128;           // snapshots a long seek keeps on its way, about
const NEAR_FRAMES = 32;               // a trip longer than twice this keeps a snapshot this many frames before its end
const SEEK_SLICE_MS = 50;             // ms of seeking before the worker looks at its messages again
const GLUT_DEPTH = 16;                // glutInitDisplayMode's bits the canvas's context follows
const GLUT_ALPHA = 8;

// A trap's stack keeps enough frames to get past the C library's to the program's own (trap_place.mjs).
Error.stackTraceLimit = 32;

class MainLoop extends Error {}  // thrown by glutMainLoop: main's stack is left, the loop takes over

const post = (message) => self.postMessage(message);
const inspector = new PoolInspector(post);  // the page's look at the pool, idle until opened
const drawList = new DrawList(post);        // the page's draw list, idle until opened

const state = {
  module: null,      // the compiled program
  instance: null,
  imports: null,     // the instance's imports, kept for a fresh instance put back to a snapshot
  wasi: null,
  memory: null,
  canvas: null,      // the OffscreenCanvas
  context: { gl: null },
  webgl: null,
  name: "",
  args: [],
  clock: new Clock(),  // the frame the program is at and the clock it reads
  time: null,        // the clocks and the random sequence the program reads through WASI (program_time.mjs)
  snapshots: new Snapshots(),
  // The program's stdout and stderr on their way to the page, bounded; a seek's lines held till it ends.
  output: new Output(post, undefined, () => state.seek !== null),
  paused: false,
  pausesHeard: 0,    // the number of the last pause the page sent that this worker has carried out
  seek: null,        // { target, from, started, capture, quiet, tweak, live } while going to a frame
  tweaks: null,      // the values of a tweak build's table, written before main runs
  tweaked: 0,        // the last tweak carried out (the page's number for it), and the frame it came to
  tweakedFrame: 0,
  skipping: false,   // the frame being drawn is not shown
  ended: null,       // why the program no longer runs: { exit } or { trap }
  failing: 0,        // the last frame whose display failed (the worker went back to the frame before), or 0
  displaying: false, // a frame's display is running (a failure there keeps the frame before)
  still: false,      // the program asked for no more frames: its last one stays on the canvas
  inMain: false,     // the program's main is running (before its main loop)
  workMs: null,      // ms of the last frame's display
  workTotalMs: 0,    // ms of every display so far, and how many (benchmarks take differences)
  workFrames: 0,
  snapshotTotalMs: 0,  // ms of taking snapshots so far (benchmarks take differences)
  frameTimes: [],    // when recent live frames were drawn, for frames per second
  presented: 0,      // the last frame a display refresh has passed since
  get frame() {
    return this.clock.frame;
  },
};

function report(extra = {}) {
  inspector.refreshed();
  const since = performance.now() - 1000;
  while (state.frameTimes.length > 0 && state.frameTimes[0] < since) state.frameTimes.shift();
  post({
    type: "state",
    frame: state.frame,
    workMs: state.workMs,
    workTotalMs: state.workTotalMs,
    workFrames: state.workFrames,
    furthest: state.clock.furthest,
    offStep: state.clock.offStep,
    paused: state.paused,
    pausesHeard: state.pausesHeard,
    refreshes: state.clock.refreshes,
    speed: state.clock.speed,
    seeking: state.seek && { target: state.seek.target },
    snapshots: {
      count: state.snapshots.list.length, bytes: state.snapshots.bytes, held: state.snapshots.heldBytes,
      spacing: state.snapshots.spacing,
      totalMs: state.snapshotTotalMs,
    },
    fps: state.paused || state.seek ? 0 : state.frameTimes.length,
    presented: state.presented,
    still: state.still,
    failing: state.failing,
    tweaked: state.tweaked,
    tweakedFrame: state.tweakedFrame,
    ...extra,
  });
}

// `kept`: the failure came in a frame's display, and the worker goes back to the frame before it.
function end(how) {
  if (state.ended) return;
  state.ended = how;
  state.seek = null;
  state.output.finish();
  post({ type: how.exit !== undefined ? "exit" : "trap", ...how, frame: state.frame, kept: state.displaying });
}

// What a trap leaves to explain it: the program's functions it happened in (from the module's
// names, when it has them), the bytes of memory the program had grown to, and the null or bounds
// check that failed, if one did (fault.mjs).
function trapFacts(error) {
  return { places: trapPlaces(error), memoryBytes: state.memory?.buffer.byteLength ?? 0, inMain: state.inMain,
           fault: readFault(state.instance?.exports, state.memory) };
}

// A trap in words: the failed check's kind and place, or the browser's message.
function trapText(error, fault) {
  if (fault) return `${faultKind(fault)} (${faultPlace(fault)})`;
  return String(error && error.message ? error.message : error);
}

// Runs `work` in the program; its exit or trap ends the instance (and returns false).
function guarded(work) {
  try {
    work();
    return true;
  } catch (error) {
    if (error instanceof WASIProcExit) end({ exit: error.code });
    else {
      const facts = trapFacts(error);
      end({ trap: trapText(error, facts.fault), ...facts });
    }
    return false;
  }
}

function glutImports() {
  return {
    create_window(titlePointer, mode) {
      const gl = state.canvas.getContext("webgl", {
        alpha: (mode & GLUT_ALPHA) !== 0,
        depth: (mode & GLUT_DEPTH) !== 0,
        stencil: false,
        antialias: false,
        preserveDrawingBuffer: false,
      });
      state.context.gl = gl;
    },
    elapsed_ms: () => state.clock.read(),
    window_size: (axis) => (axis === 0 ? state.canvas.width : state.canvas.height),
    main_loop() {
      throw new MainLoop();
    },
  };
}

// A stream's text, line by line to the page in bounded batches (output.mjs); the part of a line
// not yet ended is kept there, and a snapshot holds it too.
function lines(stream) {
  return new ConsoleStdout(state.output.writer(stream));
}

// The WebGL imports with their faults named: a pointer or a count from the program that reaches
// outside its memory makes a typed array or DataView throw a RangeError that says nothing of the
// call ("Offset is outside the bounds of the DataView"); it is said as the GL call it came in.
function namedFaults(imports) {
  const named = {};
  for (const [name, call] of Object.entries(imports)) {
    if (typeof call !== "function") continue;
    const glName = `gl${name[0].toUpperCase()}${name.slice(1)}`;
    named[name] = (...args) => {
      try {
        return call(...args);
      } catch (error) {
        if (!(error instanceof RangeError) || /call stack/i.test(error.message)) throw error;
        throw new Error(`${glName} was given a pointer or a count that reaches outside the program's memory`);
      }
    };
  }
  return named;
}

function instantiate() {
  const wasi = new WASI([state.name, ...state.args], [], [new OpenFile(new File([])), lines("stdout"), lines("stderr")],
                        { debug: false });
  state.wasi = wasi;
  // The inspector sees the draws the program makes; the draw list cuts what reaches the canvas.
  state.webgl = inspector.wrap(drawList.wrap(webglImports(() => state.memory, state.context, () => state.skipping)));
  state.time = new ProgramTime(() => state.clock, () => state.memory);
  const wasiImports = { ...wasi.wasiImport, ...state.time.imports(wasi.wasiImport.poll_oneoff) };
  state.imports = { wasi_snapshot_preview1: wasiImports, glut: glutImports(), webgl: namedFaults(state.webgl),
                    draws: drawList.imports(() => state.memory) };
  runMain();
}

// A fresh instance of the module on the worker's imports, its main run to its main loop.
function runMain() {
  const instance = new WebAssembly.Instance(state.module, state.imports);
  state.instance = instance;
  state.memory = instance.exports.memory;
  state.wasi.inst = instance;
  state.time.restart();
  writeTweaks();
  // main runs to glutMainLoop; a main that returns instead ends the program with its status.
  state.inMain = true;
  try {
    instance.exports._start();
    end({ exit: 0 });
  } catch (error) {
    if (!(error instanceof MainLoop)) {
      guarded(() => {
        throw error;
      });
      return;
    }
  }
  state.inMain = false;
  inspector.attach(instance);
  if (guarded(() => instance.exports.runtime_reshape(state.canvas.width, state.canvas.height))) keepSnapshot();
  state.output.flush();
}

// The tweak values into the table of a fresh instance, before main reads any of them.
function writeTweaks() {
  const at = state.instance.exports.tweak_table;
  if (!state.tweaks || typeof at !== "function") return;
  new Float64Array(state.memory.buffer, at(), state.tweaks.length).set(state.tweaks);
}

// The instance's mutable globals (the stack pointer), as the module exports them.
function mutableGlobals() {
  return Object.values(state.instance.exports).filter((value) => {
    if (!(value instanceof WebAssembly.Global)) return false;
    try {
      value.value = value.value;  // an immutable global refuses
      return true;
    } catch {
      return false;
    }
  });
}

function keepSnapshot(near = false) {
  const started = performance.now();
  const held = {
    output: state.output.held(),
    fds: state.wasi.fds.slice(),
    stdinAt: state.wasi.fds[0]?.file_pos ?? 0n,
    chance: state.time.held(),
    size: [state.canvas.width, state.canvas.height],
  };
  state.snapshots.extraBytes = state.clock.bytes;
  const globals = mutableGlobals().map((global) => global.value);
  if (near) state.snapshots.takeNear(state.clock.frame, state.memory, globals, held);
  else state.snapshots.take(state.clock.frame, state.memory, globals, held);
  state.snapshotTotalMs += performance.now() - started;
}

// Puts the instance back as `snapshot` holds it, then has the layer send its state to WebGL again.
// Memory cannot shrink: when it has grown since, a fresh instance of the module takes the snapshot,
// as it does after a trap (`fresh`).
function restore(snapshot, fresh = false) {
  const pages = snapshot.pages.length;
  let memory = state.memory;
  if (fresh || memory.buffer.byteLength > pages * 65536) {
    state.instance = new WebAssembly.Instance(state.module, state.imports);
    state.wasi.inst = state.instance;
    memory = state.memory = state.instance.exports.memory;
  }
  const have = memory.buffer.byteLength / 65536;
  if (have < pages) memory.grow(pages - have);
  Snapshots.copyInto(snapshot, memory);
  mutableGlobals().forEach((global, i) => {
    global.value = snapshot.globals[i];
  });
  const { held } = snapshot;
  state.output.putBack(held.output);
  state.wasi.fds.length = 0;
  state.wasi.fds.push(...held.fds);
  if (state.wasi.fds[0]) state.wasi.fds[0].file_pos = held.stdinAt;
  state.time.putBack(held.chance);
  state.clock.rewind(snapshot.frame);
  inspector.attach(state.instance);  // its trail was of frames on another way here
  state.webgl.release();
  resetContext();
  return guarded(() => {
    state.instance.exports.runtime_context_restored();
    const [width, height] = held.size;
    if (width !== state.canvas.width || height !== state.canvas.height) {
      state.instance.exports.runtime_reshape(state.canvas.width, state.canvas.height);
    }
  });
}

// A long seek keeps about SEEK_SNAPSHOTS snapshots on its way, whatever its length: as many as
// the budget would leave once thinned, without taking the ones it would drop.
function seekSpacing() {
  const length = state.seek ? state.seek.target - state.seek.from : 0;
  return length > SEEK_SNAPSHOTS ? 2 ** Math.ceil(Math.log2(length / SEEK_SNAPSHOTS)) : 0;
}

// Whether the frame just drawn is the one a long trip keeps a snapshot at, NEAR_FRAMES before its
// end: steps back from where it ends then draw a few frames, however far apart the snapshots are.
function nearEnd() {
  const seek = state.seek;
  return seek !== null && seek.target - seek.from > 2 * NEAR_FRAMES && state.frame === seek.target - NEAR_FRAMES
    && !state.snapshots.list.some((snapshot) => snapshot.frame === state.frame);
}

// One frame: the clock moves `beforeMs` before the display and `afterMs` after it (a frame drawn
// before reads the clock it read then).
function drawFrame(beforeMs, afterMs, shown) {
  if (state.ended) return false;
  const clockBefore = state.clock.ms;
  state.clock.beforeFrame(beforeMs);
  state.skipping = !shown;
  // A frame drawn again (after going back to a snapshot) printed its lines the first time.
  state.output.muted = state.frame < state.clock.furthest;
  state.output.frame = state.frame + 1;
  const start = performance.now();
  // The inspector keeps the frames that can still be seen: all shown ones, the last of a seek's.
  inspector.frameStart(shown || (state.seek !== null && state.seek.target - state.frame <= TRAIL_FRAMES),
                       !state.paused && !state.seek, state.canvas.height);
  const recording = drawList.frameStart(state.paused, shown);
  let drew = 0;
  state.displaying = true;
  const ok = guarded(() => {
    if (recording) state.instance.exports.runtime_draws_record(1);
    drew = state.instance.exports.runtime_display();
    if (recording) state.instance.exports.runtime_draws_record(0);
  });
  state.displaying = false;
  state.output.muted = false;
  state.output.frame = state.frame;
  state.output.due();
  state.skipping = false;
  if (!ok) {
    keepMoment();
    return false;
  }
  if (recording) drawList.frameDrawn(state.frame + 1, performance.now() - start, state.canvas.height);
  if (!drew) {
    // No frame was posted (no glutPostRedisplay since the last): the program shows its last frame
    // and waits, as under native GLUT, until a resize posts one again. The clock stays.
    state.clock.ms = clockBefore;
    state.still = true;
    return false;
  }
  state.still = false;
  // What the inspector keeps of the frame counts in the frame's work.
  inspector.frameDrawn(state.frame + 1, state.canvas.height);
  state.workMs = performance.now() - start;
  state.workTotalMs += state.workMs;
  state.workFrames += 1;
  state.clock.afterFrame(afterMs);
  if (state.snapshots.due(state.clock.frame, seekSpacing())) keepSnapshot();
  else if (nearEnd()) keepSnapshot(true);
  return true;
}

function tick(now) {
  requestAnimationFrame(tick);
  // A refresh has passed since the last frame was drawn: it is on its way to the screen.
  if (state.presented !== state.frame && !state.seek) {
    state.presented = state.frame;
    if (state.paused || state.ended) report();
  }
  if (state.ended || state.paused || state.seek) return;
  now = performance.now();
  const { frames, stepMs } = state.clock.refresh(now);
  if (frames === 0) return;
  for (let i = 0; i < frames; ++i) {
    if (!drawFrame(stepMs, 0, true)) break;
    state.frameTimes.push(now);
  }
  report();
}

// The display of the frame after the one the program is at has failed (state.ended says how): a
// fresh instance from the last snapshot before that frame draws on to it, paused, with frames
// enough for the inspector's trail. A failure there too (or nothing to go back to) ends the program.
function keepMoment() {
  const failed = state.ended;
  const at = state.frame;
  state.failing = at + 1;
  state.ended = null;
  state.paused = true;
  const back = inspector.open ? TRAIL_FRAMES : 0;
  const from = state.snapshots.atOrBefore(Math.max(0, at - 1 - back));
  const gl = state.context.gl;
  if (from && restore(from, true)) {
    // The failed frame's draws so far are on the canvas: at frame 0 nothing is drawn over them.
    if (gl && !gl.isContextLost()) gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    state.seek = { target: at, from: state.frame, started: performance.now(), quiet: true };
    setTimeout(seekSlice, 0);
    return;
  }
  state.ended ??= failed;
}

// Goes on towards the seek's target for a slice of time, then lets the worker hear its messages.
function seekSlice() {
  const seek = state.seek;
  if (!seek || state.ended) return;
  const sliceEnd = performance.now() + SEEK_SLICE_MS;
  while (state.frame < seek.target && performance.now() < sliceEnd) {
    if (drawFrame(0, state.clock.stepMs, state.frame + 1 === seek.target)) continue;
    if (!state.still) return;
    break;  // a still program has no more frames to go to: the trip ends at its last one
  }
  if (state.frame < seek.target && !state.still) {
    report();
    setTimeout(seekSlice, 0);
    return;
  }
  state.seek = null;
  state.output.flush();  // the trip's lines
  state.paused = true;
  if (seek.tweak) {
    state.tweaked = seek.tweak;
    state.tweakedFrame = state.frame;
  }
  if (seek.live) {
    state.paused = false;
    state.clock.resume(performance.now());
  }
  if (seek.capture) post({ type: "reply", id: seek.capture, value: readFrame() });
  if (seek.quiet) {
    report();
    return;
  }
  report({ arrived: { frames: state.frame, ms: performance.now() - seek.started } });
}

// The frame just drawn, as readPixels gives it (before the canvas is presented and cleared).
function readFrame() {
  const gl = state.context.gl;
  const pixels = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
  gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  return { frame: state.frame, width: gl.drawingBufferWidth, height: gl.drawingBufferHeight, pixels };
}

// Frame `target`, paused: from the last snapshot before it when that is nearer than the frame the
// program is at (or the target is behind it), else on from here; the frames on the way not shown.
// `again` draws the frame the program is at once more (after a resize or a restored context);
// `back`: frames at least to draw on the way, when the snapshots allow.
function goTo(target, { capture = 0, quiet = false, again = false, back = 0 } = {}) {
  if (state.ended) return;
  target = Math.max(1, target);
  state.paused = true;
  const from = state.snapshots.atOrBefore(Math.max(0, target - 1 - back));
  const behind = target < state.frame || (again && target === state.frame);
  if ((behind || from.frame > state.frame) && !restore(from)) return;
  // A seek under way goes on to the new target in its own slices.
  const going = Boolean(state.seek);
  state.seek = { target, from: state.frame, started: performance.now(), capture, quiet };
  if (!going) seekSlice();
}

// GL state as a fresh context has it, for a new instance on the same context: everything the
// layer's backend can change.
function resetContext() {
  const gl = state.context.gl;
  if (!gl || gl.isContextLost()) return;
  for (const cap of [gl.BLEND, gl.DEPTH_TEST, gl.CULL_FACE, gl.SCISSOR_TEST, gl.STENCIL_TEST, gl.POLYGON_OFFSET_FILL]) gl.disable(cap);
  gl.blendFunc(gl.ONE, gl.ZERO);
  gl.depthFunc(gl.LESS);
  gl.clearColor(0, 0, 0, 0);
  gl.clearDepth(1);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
  gl.pixelStorei(gl.PACK_ALIGNMENT, 4);
  gl.useProgram(null);
  gl.bindBuffer(gl.ARRAY_BUFFER, null);
  gl.bindTexture(gl.TEXTURE_2D, null);
  for (let i = 0; i < gl.getParameter(gl.MAX_VERTEX_ATTRIBS); i++) gl.disableVertexAttribArray(i);
}

const handlers = {
  ping() {
    post({ type: "pong" });
  },
  start(message) {
    Object.assign(state, {
      module: message.module, canvas: message.canvas, name: message.name, args: message.args ?? [],
      paused: Boolean(message.paused), tweaks: message.tweaks ?? null,
    });
    state.canvas.addEventListener("webglcontextlost", (event) => event.preventDefault());
    state.canvas.addEventListener("webglcontextrestored", () => {
      state.webgl.forget();
      if (state.paused && !state.seek && state.frame > 0) {
        goTo(state.frame, { again: true, quiet: true });  // the paused frame again, on the new context
        return;
      }
      guarded(() => state.instance.exports.runtime_context_restored());
      report();
    });
    // A program opened at a frame runs on the fixed step from its first frame on, or on the
    // readings its link carries (main's first, then each frame's).
    const stepMs = message.stepMs ?? LINK_STEP_MS;
    const opened = message.seekTo !== undefined && message.seekTo !== null;
    const readings = opened ? message.readings ?? null : null;
    state.clock = new Clock({
      pace: message.pace ?? "frames", stepMs,
      startMs: readings ? readings[0] : opened ? stepMs : 0, replay: readings ? readings.slice(1) : [],
    });
    instantiate();
    state.clock.resume(performance.now());
    post({ type: "started" });
    if (message.seekTo !== undefined && message.seekTo !== null) handlers.seek({ frame: message.seekTo });
    requestAnimationFrame(tick);
    report();
  },
  // What main and frames 1 to `frame` read of the clock, whole ms, for a link to that frame.
  readings({ frame, id }) {
    post({ type: "reply", id, value: state.clock.readings(Math.min(frame, state.clock.furthest)) });
  },
  run() {
    if (state.seek) {
      // A redraw of the paused frame (an instrument's, a resize's) runs on once it is drawn.
      if (state.seek.quiet) state.seek.live = true;
      return;
    }
    state.paused = false;
    state.clock.resume(performance.now());
    report();
  },
  pause({ id }) {
    state.paused = true;
    if (state.seek) state.seek.live = false;  // a tweak's trip stays paused once there
    state.pausesHeard = id;
    report();
  },
  step() {
    if (state.seek || state.ended) return;
    state.paused = true;
    // After live frames the clock still reads what the last one saw: a step moves it on first.
    drawFrame(state.clock.ahead ? 0 : state.clock.stepMs, state.clock.stepMs, true);
    report();
  },
  speed({ speed }) {
    if (SPEEDS.includes(speed)) state.clock.speed = speed;
    report();
  },
  seek({ frame }) {
    if (state.ended) return;
    state.paused = true;
    state.seek = { target: frame, from: state.frame, started: performance.now() };
    seekSlice();
  },
  // A frame anywhere on the timeline, paused; with an id, its pixels come back as the reply.
  goto({ frame, id }) {
    // Pixels are read as a frame is drawn: the frame shown now is drawn again for them.
    goTo(frame, { capture: id ?? 0, again: Boolean(id) });
  },
  // New values for the tweak build's table: a fresh instance with them, on the clock a program
  // opened at a frame reads, brought to the frame this one was on (or going to), frames not shown.
  tweak({ values, id }) {
    if (state.ended || !state.instance) return;
    const target = Math.max(1, state.seek ? state.seek.target : state.frame);
    const live = state.seek ? Boolean(state.seek.live) : !state.paused;
    const { pace, stepMs, speed } = state.clock;
    state.seek = null;
    state.tweaks = values;
    state.webgl.release();
    resetContext();
    state.snapshots = new Snapshots();
    state.clock = new Clock({ pace, stepMs, startMs: stepMs });
    state.clock.speed = speed;
    state.presented = 0;
    if (state.wasi.fds[0]) state.wasi.fds[0].file_pos = 0n;
    state.output.restart();
    runMain();
    if (state.ended) return;
    state.paused = true;
    state.seek = { target, from: 0, started: performance.now(), tweak: id, live };
    seekSlice();
  },
  cancel() {
    if (!state.seek) return;
    state.seek = null;
    state.paused = true;
    report({ cancelled: true });
  },
  resize({ width, height }) {
    state.canvas.width = width;
    state.canvas.height = height;
    if (state.paused && !state.seek && state.frame > 0) {
      goTo(state.frame, { again: true, quiet: true });  // the paused frame again, at the new size
      return;
    }
    guarded(() => state.instance.exports.runtime_reshape(width, height));
    report();
  },
  // The inspector's requests (web/runtime/inspect.mjs). Opened on a paused frame it has not kept,
  // it draws the frames so far again to keep the last of them.
  inspect(message) {
    const reply = (value) => message.id && post({ type: "reply", id: message.id, value: { frame: state.frame, ...value } });
    // A click or an opening on a paused frame not kept: drawn again from far enough back for a trail.
    const redraw = () => {
      if (state.ended || state.frame === 0) inspector.noFrame();
      else if (state.paused && !state.seek) goTo(state.frame, { again: true, quiet: true, back: TRAIL_FRAMES });
    };
    const value = inspector.handle(message, reply, redraw);
    if (value !== "later") reply(value ?? {});
    if (message.op === "open" && message.open && inspector.frames.length === 0) redraw();
  },
  // The draw list's requests (web/runtime/draw_list.mjs): open (the paused frame is drawn again,
  // recorded), close (the whole frame shown again), show the frame up to draw `index` (drawn again,
  // the answer once it is on the canvas). Each is a redraw from a snapshot: the program's state stays.
  draws(message) {
    const paused = state.paused && !state.seek && state.frame > 0 && !state.ended;
    if (message.op === "open") {
      drawList.open = true;
      if (paused) goTo(state.frame, { again: true, quiet: true });
    } else if (message.op === "close") {
      drawList.open = false;
      if (drawList.shown !== null && paused) goTo(state.frame, { again: true, quiet: true });
      drawList.shown = null;
    } else if (message.op === "show" && drawList.list && state.paused && !state.ended
               && drawList.list.frame === (state.seek ? state.seek.target : state.frame)) {
      drawList.show(message.index, message.id);
      goTo(state.frame, { again: true, quiet: true });
      return;
    }
    if (message.id) post({ type: "reply", id: message.id, value: null });
  },
  // The context as a test looks at it: its attributes, the canvas's size, the viewport.
  context({ id }) {
    const gl = state.context.gl;
    post({
      type: "reply", id,
      value: gl && {
        attributes: gl.getContextAttributes(),
        size: [state.canvas.width, state.canvas.height],
        drawingBuffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
        viewport: gl.isContextLost() ? null : Array.from(gl.getParameter(gl.VIEWPORT)),
        lost: gl.isContextLost(),
      },
    });
  },
  loseContext({ id }) {
    state.loser = state.context.gl.getExtension("WEBGL_lose_context");
    state.loser.loseContext();
    post({ type: "reply", id, value: true });
  },
  restoreContext({ id }) {
    state.loser.restoreContext();
    post({ type: "reply", id, value: true });
  },
};

// What the program printed while answering a message (a reshape, a step) goes at once.
self.onmessage = (event) => {
  handlers[event.data.type]?.(event.data);
  state.output.flush();
};
