// The worker's machine: the program's instance of its module, its imports (GLUT's window, main
// loop and clock; WebGL's calls; WASI), the tweak table a tweak build reads, and the snapshots of
// the instance (snapshots.mjs) taken and put back. It knows nothing of frames to come: the
// scheduler (scheduler.mjs) says when a frame is drawn.
//
// A trap or an exit ends the instance (end()): the scheduler hears of it (onEnd) to keep the
// moment before it, where the failure came in a frame's display.
import { WASI, WASIProcExit, OpenFile, File, ConsoleStdout } from "@bjorn3/browser_wasi_shim";
import { Clock } from "./clock.mjs";
import { Output } from "./output.mjs";
import { LINK_STEP_MS } from "./rates.mjs";
import { Snapshots } from "./snapshots.mjs";
import { webglImports } from "./webgl.mjs";
import { trapPlaces } from "./trap_place.mjs";
import { ProgramTime } from "./program_time.mjs";
import { faultKind, faultPlace, readFault } from "./fault.mjs";
import { resetContext } from "./gl_context.mjs";
import { drawList, inspector } from "./study_tools.mjs";

const GLUT_DEPTH = 16;  // glutInitDisplayMode's bits the canvas's context follows
const GLUT_ALPHA = 8;

// A trap's stack keeps enough frames to get past the C library's to the program's own (trap_place.mjs).
Error.stackTraceLimit = 32;

class MainLoop extends Error {}  // thrown by glutMainLoop: main's stack is left, the loop takes over

const post = (message) => self.postMessage(message);

export const machine = {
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
  snapshotTotalMs: 0,  // ms of taking snapshots so far (benchmarks take differences)
  // The program's stdout and stderr on their way to the page, bounded; a trip's lines held till it ends.
  output: new Output(post, undefined, () => machine.holding()),
  holding: () => false,  // whether the frames drawn now are on a trip (the scheduler says)
  onEnd: () => {},       // the scheduler's part when the program ends
  tweaks: null,      // the values of a tweak build's table, written before main runs
  skipping: false,   // the frame being drawn is not shown
  ended: null,       // why the program no longer runs: { exit } or { trap }
  failing: 0,        // the last frame whose display failed (the worker went back to the frame before), or 0
  displaying: false, // a frame's display is running (a failure there keeps the frame before)
  inMain: false,     // the program's main is running (before its main loop)
  get frame() {
    return this.clock.frame;
  },
};

// The clock of a program from its start: on the link's step from its first frame when it is
// opened at a frame (and on the readings its link carries, main's first, then each frame's).
export function freshClock({ pace = "frames", stepMs = LINK_STEP_MS, opened = false, readings = null }) {
  return new Clock({
    pace, stepMs, startMs: readings ? readings[0] : opened ? stepMs : 0, replay: readings ? readings.slice(1) : [],
  });
}

// The program ends (`kept`: in a frame's display, and the worker goes back to the frame before it).
function end(how) {
  if (machine.ended) return;
  machine.ended = how;
  machine.onEnd();
  machine.output.finish();
  post({ type: "ended", ...how, frame: machine.frame, kept: machine.displaying });
}

// What a trap leaves to explain it: the program's functions it happened in (from the module's
// names, when it has them), the bytes of memory the program had grown to, and the null or bounds
// check that failed, if one did (fault.mjs).
function trapFacts(error) {
  return { places: trapPlaces(error), memoryBytes: machine.memory?.buffer.byteLength ?? 0, inMain: machine.inMain,
           fault: readFault(machine.instance?.exports, machine.memory) };
}

// A trap in words: the failed check's kind and place, or the browser's message.
function trapText(error, fault) {
  if (fault) return `${faultKind(fault)} (${faultPlace(fault)})`;
  return String(error && error.message ? error.message : error);
}

// Runs `work` in the program; its exit or trap ends the instance (and returns false).
export function guarded(work) {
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
      const gl = machine.canvas.getContext("webgl", {
        alpha: (mode & GLUT_ALPHA) !== 0,
        depth: (mode & GLUT_DEPTH) !== 0,
        stencil: false,
        antialias: false,
        preserveDrawingBuffer: false,
      });
      machine.context.gl = gl;
    },
    elapsed_ms: () => machine.clock.read(),
    window_size: (axis) => (axis === 0 ? machine.canvas.width : machine.canvas.height),
    main_loop() {
      throw new MainLoop();
    },
  };
}

// A stream's text, line by line to the page in bounded batches (output.mjs); the part of a line
// not yet ended is kept there, and a snapshot holds it too.
function lines(stream) {
  return new ConsoleStdout(machine.output.writer(stream));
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

// The program of `module` on `canvas`, its imports made and its main run to its main loop.
export function instantiate({ module, canvas, name, args = [], tweaks = null, clock }) {
  Object.assign(machine, { module, canvas, name, args, tweaks, clock });
  const wasi = new WASI([machine.name, ...machine.args], [],
                        [new OpenFile(new File([])), lines("stdout"), lines("stderr")], { debug: false });
  machine.wasi = wasi;
  // The inspector sees the draws the program makes; the draw list cuts what reaches the canvas.
  machine.webgl = inspector.wrap(drawList.wrap(webglImports(() => machine.memory, machine.context,
                                                            () => machine.skipping)));
  machine.time = new ProgramTime(() => machine.clock, () => machine.memory);
  const wasiImports = { ...wasi.wasiImport, ...machine.time.imports(wasi.wasiImport.poll_oneoff) };
  machine.imports = { wasi_snapshot_preview1: wasiImports, glut: glutImports(), webgl: namedFaults(machine.webgl),
                      draws: drawList.imports(() => machine.memory) };
  runMain();
}

// The same program from its start again, with new values for its tweak table and a fresh clock,
// on the same canvas and context: no snapshot of the old run is kept.
export function restart(tweaks, clock) {
  machine.tweaks = tweaks;
  machine.webgl.release();
  resetContext();
  machine.snapshots = new Snapshots();
  machine.clock = clock;
  if (machine.wasi.fds[0]) machine.wasi.fds[0].file_pos = 0n;
  machine.output.restart();
  runMain();
}

// A fresh instance of the module on the worker's imports, its main run to its main loop.
function runMain() {
  const instance = new WebAssembly.Instance(machine.module, machine.imports);
  machine.instance = instance;
  machine.memory = instance.exports.memory;
  machine.wasi.inst = instance;
  machine.time.restart();
  writeTweaks();
  // main runs to glutMainLoop; a main that returns instead ends the program with its status.
  machine.inMain = true;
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
  machine.inMain = false;
  inspector.attach(instance);
  if (guarded(() => instance.exports.runtime_reshape(machine.canvas.width, machine.canvas.height))) keepSnapshot();
  machine.output.flush();
}

// The tweak values into the table of a fresh instance, before main reads any of them.
function writeTweaks() {
  const at = machine.instance.exports.tweak_table;
  if (!machine.tweaks || typeof at !== "function") return;
  new Float64Array(machine.memory.buffer, at(), machine.tweaks.length).set(machine.tweaks);
}

// The instance's mutable globals (the stack pointer), as the module exports them.
function mutableGlobals() {
  return Object.values(machine.instance.exports).filter((value) => {
    if (!(value instanceof WebAssembly.Global)) return false;
    try {
      value.value = value.value;  // an immutable global refuses
      return true;
    } catch {
      return false;
    }
  });
}

// A snapshot of the instance at the frame it is at (`near`: one a trip keeps near its end).
export function keepSnapshot(near = false) {
  const started = performance.now();
  const held = {
    output: machine.output.held(),
    fds: machine.wasi.fds.slice(),
    stdinAt: machine.wasi.fds[0]?.file_pos ?? 0n,
    chance: machine.time.held(),
    size: [machine.canvas.width, machine.canvas.height],
  };
  machine.snapshots.extraBytes = machine.clock.bytes;
  const globals = mutableGlobals().map((global) => global.value);
  if (near) machine.snapshots.takeNear(machine.clock.frame, machine.memory, globals, held);
  else machine.snapshots.take(machine.clock.frame, machine.memory, globals, held);
  machine.snapshotTotalMs += performance.now() - started;
}

// Puts the instance back as `snapshot` holds it, then has the layer send its state to WebGL again.
// Memory cannot shrink: when it has grown since, a fresh instance of the module takes the snapshot,
// as it does after a trap (`fresh`).
export function restore(snapshot, fresh = false) {
  const pages = snapshot.pages.length;
  let memory = machine.memory;
  if (fresh || memory.buffer.byteLength > pages * 65536) {
    machine.instance = new WebAssembly.Instance(machine.module, machine.imports);
    machine.wasi.inst = machine.instance;
    memory = machine.memory = machine.instance.exports.memory;
  }
  const have = memory.buffer.byteLength / 65536;
  if (have < pages) memory.grow(pages - have);
  Snapshots.copyInto(snapshot, memory);
  mutableGlobals().forEach((global, i) => {
    global.value = snapshot.globals[i];
  });
  const { held } = snapshot;
  machine.output.putBack(held.output);
  machine.wasi.fds.length = 0;
  machine.wasi.fds.push(...held.fds);
  if (machine.wasi.fds[0]) machine.wasi.fds[0].file_pos = held.stdinAt;
  machine.time.putBack(held.chance);
  machine.clock.rewind(snapshot.frame);
  inspector.attach(machine.instance);  // its trail was of frames on another way here
  machine.webgl.release();
  resetContext();
  return guarded(() => {
    machine.instance.exports.runtime_context_restored();
    const [width, height] = held.size;
    if (width !== machine.canvas.width || height !== machine.canvas.height) {
      machine.instance.exports.runtime_reshape(machine.canvas.width, machine.canvas.height);
    }
  });
}
