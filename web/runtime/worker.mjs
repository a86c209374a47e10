// The page runtime's worker: one program instance on the canvas it owns (an OffscreenCanvas), its
// GLUT (window, main loop, clock), its WebGL calls and its WASI, driven by the host's messages.
//
// The program's frames run on this worker's display loop. Live, each refresh draws as many frames
// as the speed asks (fixed-step programs) or one frame with the clock run at the speed (timed
// ones). Stepped frames and the frames of a seek see the clock move a fixed step after each frame,
// as the gallery's frame tap does: frame k reads k times the step. A seek draws all but its last
// frame without showing them, in slices, so the worker still hears a pause or a cancel.
import { WASI, WASIProcExit, OpenFile, File, ConsoleStdout } from "@bjorn3/browser_wasi_shim";
import { LINK_STEP_MS, SPEEDS } from "./rates.mjs";
import { webglImports } from "./webgl.mjs";
import { PoolInspector, TRAIL_FRAMES } from "./inspect.mjs";
import { trapPlaces } from "./trap_place.mjs";

const SEEK_SLICE_MS = 50;             // ms of seeking before the worker looks at its messages again
const GLUT_DEPTH = 16;                // glutInitDisplayMode's bits the canvas's context follows
const GLUT_ALPHA = 8;

// A trap's stack keeps enough frames to get past the C library's to the program's own (trap_place.mjs).
Error.stackTraceLimit = 32;

class MainLoop extends Error {}  // thrown by glutMainLoop: main's stack is left, the loop takes over

const post = (message) => self.postMessage(message);
const inspector = new PoolInspector(post);  // the page's look at the pool, idle until opened

const state = {
  module: null,      // the compiled program
  instance: null,
  memory: null,
  canvas: null,      // the OffscreenCanvas
  context: { gl: null },
  webgl: null,
  name: "",
  args: [],
  pace: "frames",    // "frames": fixed-step or paced by a fixed-step partner; "clock": timed alone
  stepMs: LINK_STEP_MS,  // the clock's step for stepped and sought frames, ms
  frame: 0,          // frames drawn since the program started
  clockMs: 0,        // what glutGet(GLUT_ELAPSED_TIME) answers, before rounding down
  speed: 1,
  paused: false,
  pausesHeard: 0,    // the number of the last pause the page sent that this worker has carried out
  seek: null,        // { target, started } while going to a frame
  skipping: false,   // the frame being drawn is not shown
  ended: null,       // why the program no longer runs: { exit } or { trap }
  inMain: false,     // the program's main is running (before its main loop)
  workMs: null,      // ms of the last frame's display
  workTotalMs: 0,    // ms of every display so far, and how many (benchmarks take differences)
  workFrames: 0,
  refreshes: 0,
  lastNow: null,
  clockOwedMs: 0,
  frameTimes: [],    // when recent live frames were drawn, for frames per second
  clocks: [],        // the clock each frame's display saw, ms, so a frame can be drawn again
  startClockMs: 0,   // the clock the program's main saw
  replay: null,      // while drawing the frames so far again: the clocks they saw
  presented: 0,      // the last frame a display refresh has passed since
  clockAhead: true,  // the clock has moved on since the last frame read it (at the start, and after a step)
};

function report(extra = {}) {
  const since = performance.now() - 1000;
  while (state.frameTimes.length > 0 && state.frameTimes[0] < since) state.frameTimes.shift();
  post({
    type: "state",
    frame: state.frame,
    workMs: state.workMs,
    workTotalMs: state.workTotalMs,
    workFrames: state.workFrames,
    paused: state.paused,
    pausesHeard: state.pausesHeard,
    refreshes: state.refreshes,
    speed: state.speed,
    seeking: state.seek && { target: state.seek.target },
    fps: state.paused || state.seek ? 0 : state.frameTimes.length,
    presented: state.presented,
    ...extra,
  });
}

function end(how) {
  if (state.ended) return;
  state.ended = how;
  state.seek = null;
  post({ type: how.exit !== undefined ? "exit" : "trap", ...how, frame: state.frame });
}

// What a trap leaves to explain it: the program's functions it happened in (from the module's
// names, when it has them) and the bytes of memory the program had grown to.
function trapFacts(error) {
  return { places: trapPlaces(error), memoryBytes: state.memory?.buffer.byteLength ?? 0, inMain: state.inMain };
}

// Runs `work` in the program; its exit or trap ends the instance (and returns false).
function guarded(work) {
  try {
    work();
    return true;
  } catch (error) {
    if (error instanceof WASIProcExit) end({ exit: error.code });
    else end({ trap: String(error && error.message ? error.message : error), ...trapFacts(error) });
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
    elapsed_ms: () => Math.floor(state.clockMs),
    window_size: (axis) => (axis === 0 ? state.canvas.width : state.canvas.height),
    main_loop() {
      throw new MainLoop();
    },
  };
}

function instantiate() {
  const line = (stream) => ConsoleStdout.lineBuffered((text) => post({ type: stream, text }));
  const wasi = new WASI([state.name, ...state.args], [], [new OpenFile(new File([])), line("stdout"), line("stderr")],
                        { debug: false });
  state.webgl = inspector.wrap(webglImports(() => state.memory, state.context, () => state.skipping));
  const instance = new WebAssembly.Instance(state.module, {
    wasi_snapshot_preview1: wasi.wasiImport,
    glut: glutImports(),
    webgl: state.webgl,
  });
  state.instance = instance;
  state.memory = instance.exports.memory;
  wasi.inst = instance;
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
  guarded(() => instance.exports.runtime_reshape(state.canvas.width, state.canvas.height));
}

// One frame: the clock moves `beforeMs` before the display and `afterMs` after it.
function drawFrame(beforeMs, afterMs, shown) {
  if (state.ended) return false;
  state.clockMs += beforeMs;
  if (state.replay) state.clockMs = state.replay[state.frame];
  state.skipping = !shown;
  // The inspector keeps the frames that can still be seen: all shown ones, the last of a seek's.
  inspector.frameStart(shown || (state.seek !== null && state.seek.target - state.frame <= TRAIL_FRAMES));
  const start = performance.now();
  let drew = 0;
  const ok = guarded(() => {
    drew = state.instance.exports.runtime_display();
  });
  state.skipping = false;
  if (!ok) return false;
  if (!drew) {
    end({ trap: `${state.name} has no frame to draw.` });
    return false;
  }
  if (!state.replay) state.clocks.push(state.clockMs);
  state.workMs = performance.now() - start;
  state.workTotalMs += state.workMs;
  state.workFrames += 1;
  if (!state.replay) state.clockMs += afterMs;
  state.clockAhead = afterMs > 0;
  state.frame += 1;
  inspector.frameDrawn(state.frame, state.canvas.height);
  return true;
}

function framesThisRefresh() {
  if (state.pace === "clock") return 1;
  if (state.speed >= 1) return state.speed;
  return state.refreshes % Math.round(1 / state.speed) === 0 ? 1 : 0;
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
  state.clockOwedMs += (now - state.lastNow) * state.speed;
  state.lastNow = now;
  const frames = framesThisRefresh();
  state.refreshes += 1;
  if (frames === 0) return;
  const stepMs = state.clockOwedMs / frames;
  state.clockOwedMs = 0;
  for (let i = 0; i < frames; ++i) {
    if (!drawFrame(stepMs, 0, true)) break;
    state.frameTimes.push(now);
  }
  report();
}

// Goes on towards the seek's target for a slice of time, then lets the worker hear its messages.
function seekSlice() {
  const seek = state.seek;
  if (!seek || state.ended) return;
  const sliceEnd = performance.now() + SEEK_SLICE_MS;
  while (state.frame < seek.target && performance.now() < sliceEnd) {
    if (!drawFrame(0, state.stepMs, state.frame + 1 === seek.target)) return;
  }
  if (state.frame < seek.target) {
    report();
    setTimeout(seekSlice, 0);
    return;
  }
  state.seek = null;
  state.paused = true;
  if (state.replay) {
    state.replay = null;
    state.clockMs = seek.clockAfterMs;
    state.clockAhead = seek.clockAhead;
    report();
    return;
  }
  report({ arrived: { frames: seek.target, ms: performance.now() - seek.started } });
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

// Draws the frame the program is at again, as it is now (after a resize, which clears the
// canvas, while paused): a fresh instance replays every frame so far with the clock each saw,
// showing only the last. A program is deterministic given its clock, so the frame is the same.
function redrawPaused() {
  if (state.ended || state.frame === 0) return;
  const target = state.frame;
  const clockAfterMs = state.clockMs;
  const clockAhead = state.clockAhead;
  state.replay = state.clocks.slice();
  resetContext();
  state.frame = 0;
  state.clockMs = state.startClockMs;
  instantiate();
  state.seek = { target, started: performance.now(), clockAfterMs, clockAhead };
  seekSlice();
}

const handlers = {
  ping() {
    post({ type: "pong" });
  },
  start(message) {
    Object.assign(state, {
      module: message.module, canvas: message.canvas, name: message.name, args: message.args ?? [],
      pace: message.pace ?? "frames", stepMs: message.stepMs ?? LINK_STEP_MS, paused: Boolean(message.paused),
    });
    state.canvas.addEventListener("webglcontextlost", (event) => event.preventDefault());
    state.canvas.addEventListener("webglcontextrestored", () => {
      state.webgl.forget();
      if (state.paused && !state.seek) {
        redrawPaused();  // the paused frame again, on the new context
        return;
      }
      guarded(() => state.instance.exports.runtime_context_restored());
      report();
    });
    // A program opened at a frame runs on the fixed step from its first frame on.
    if (message.seekTo !== undefined && message.seekTo !== null) state.clockMs = state.stepMs;
    state.startClockMs = state.clockMs;
    instantiate();
    state.lastNow = performance.now();
    post({ type: "started" });
    if (message.seekTo !== undefined && message.seekTo !== null) handlers.seek({ frame: message.seekTo });
    requestAnimationFrame(tick);
    report();
  },
  run() {
    if (state.seek) return;
    state.paused = false;
    state.lastNow = performance.now();
    report();
  },
  pause({ id }) {
    state.paused = true;
    state.pausesHeard = id;
    report();
  },
  step() {
    if (state.seek || state.ended) return;
    state.paused = true;
    // After live frames the clock still reads what the last one saw: a step moves it on first.
    drawFrame(state.clockAhead ? 0 : state.stepMs, state.stepMs, true);
    report();
  },
  speed({ speed }) {
    if (SPEEDS.includes(speed)) state.speed = speed;
    report();
  },
  seek({ frame }) {
    if (state.ended) return;
    state.paused = true;
    state.seek = { target: frame, started: performance.now() };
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
    if (state.paused && !state.seek) {
      redrawPaused();
      return;
    }
    guarded(() => state.instance.exports.runtime_reshape(width, height));
    report();
  },
  // The inspector's requests (web/runtime/inspect.mjs). Opened on a paused frame it has not kept,
  // it draws the frames so far again to keep the last of them.
  inspect(message) {
    const value = inspector.handle(message);
    if (message.id) post({ type: "reply", id: message.id, value: value && { ...value, frame: value.frame ?? state.frame } });
    if (message.op === "open" && message.open && inspector.frames.length === 0 && state.paused && !state.seek) redrawPaused();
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

self.onmessage = (event) => handlers[event.data.type]?.(event.data);
