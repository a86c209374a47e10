// The floor a replay is measured against: a program's module run in a bare loop under Node (the
// engine the browser's worker runs it in), frames 1..N, with no worker, no snapshots, no messages,
// and every WebGL import an empty function: the layer as a shown frame runs it, every vertex
// assembled into the batch, uploaded and drawn into the empty imports. That is the program's own
// work with its GL calls stubbed: the floor.
//
// usage: node replay_floor.mjs FRAMES MODULE.wasm...  (prints one JSON line a module)
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { WASI, WASIProcExit, OpenFile, File, ConsoleStdout } from "@bjorn3/browser_wasi_shim";

const STEP_MS = 16;  // the clock a frame reads moves this much, as on a link's trip
const CANVAS = 300;  // the page's canvas, pixels each way
const GL_TRUE = 1;

class MainLoop extends Error {}

// Empty WebGL imports, but for the answers the layer needs to go on: a compiled shader, a linked
// program, fresh names.
function webglStubs(module, memory) {
  let names = 0;
  const view = () => new DataView(memory().buffer);
  const answers = {
    getShaderiv: (shader, pname, out) => view().setInt32(out, GL_TRUE, true),
    getProgramiv: (program, pname, out) => view().setInt32(out, GL_TRUE, true),
    getIntegerv: (pname, out) => [0, 0, CANVAS, CANVAS].forEach((v, i) => view().setInt32(out + 4 * i, v, true)),
    getString: (pname, out, size) => size > 0 && view().setUint8(out, 0),
    genBuffers: (n, out) => { for (let i = 0; i < n; i++) view().setUint32(out + 4 * i, ++names, true); },
    genTextures: (n, out) => { for (let i = 0; i < n; i++) view().setUint32(out + 4 * i, ++names, true); },
    createShader: () => ++names,
    createProgram: () => ++names,
    getUniformLocation: () => ++names,
    getError: () => 0,
  };
  const stubs = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (from === "webgl" && kind === "function") stubs[name] = answers[name] ?? (() => 0);
  }
  return stubs;
}

// A fresh instance with main run to its main loop; its frames are then drawn by `frame()`.
function start(module) {
  let ms = STEP_MS;
  let memory = null;
  const quiet = new ConsoleStdout(() => {});
  const wasi = new WASI(["program"], [], [new OpenFile(new File([])), quiet, quiet], { debug: false });
  const glut = {
    create_window() {},
    elapsed_ms: () => ms,
    window_size: () => CANVAS,
    main_loop() {
      throw new MainLoop();
    },
  };
  const instance = new WebAssembly.Instance(module, {
    wasi_snapshot_preview1: wasi.wasiImport, glut, webgl: webglStubs(module, () => memory),
  });
  memory = instance.exports.memory;
  wasi.inst = instance;
  try {
    instance.exports._start();
  } catch (error) {
    if (!(error instanceof MainLoop)) throw error;
  }
  const exports = instance.exports;
  exports.runtime_reshape(CANVAS, CANVAS);
  return () => {
    exports.runtime_display();
    ms += STEP_MS;
  };
}

// ms for frames 1..frames, the best of `rounds` fresh runs.
function timeRun(module, frames, rounds = 3) {
  let best = Infinity;
  for (let round = 0; round < rounds; round++) {
    const frame = start(module);
    const started = performance.now();
    for (let i = 0; i < frames; i++) frame();
    best = Math.min(best, performance.now() - started);
  }
  return best;
}

const [frames, ...paths] = process.argv.slice(2);
for (const path of paths) {
  const module = new WebAssembly.Module(readFileSync(path));
  try {
    const floor = timeRun(module, Number(frames));
    console.log(JSON.stringify({ program: basename(path, ".wasm"), frames: Number(frames), floorMs: floor }));
  } catch (error) {
    if (!(error instanceof WASIProcExit)) throw error;
    console.log(JSON.stringify({ program: basename(path, ".wasm"), exit: error.code }));
  }
}
