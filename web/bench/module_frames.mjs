// A frame's work of the module's own code: each program's .wasm in Node.js, its GLUT and WebGL
// imports stand-ins that do nothing, its frames drawn on a fixed 16 ms step, timed with Node's
// clock. What WebGL does with the calls is left out: this is the program's and the layer's code
// alone, where the compiler's choices show.
//
// usage: node module_frames.mjs <frames> <rounds> <a.wasm> <b.wasm> ...
// prints JSON: for each module in turn, [ms per frame in each round]. The modules are measured
// one after the other within a round, after a warm-up of as many frames, so that a change of the
// machine's load falls on all of them alike.
import fs from "node:fs";
import { WASI, WASIProcExit, OpenFile, File, ConsoleStdout } from "@bjorn3/browser_wasi_shim";

const STEP_MS = 16;
const SIZE = 300;  // the canvas's width and height, pixels
const GL_VIEWPORT = 0x0ba2;
const GL_INFO_LOG_LENGTH = 0x8b84;
class MainLoop extends Error {}

// A fresh instance of `module`, its main run to its main loop; the frame clock it reads.
function start(module, name) {
  const clock = { ms: 0 };
  const quiet = new ConsoleStdout((bytes) => process.env.MODULE_FRAMES_OUTPUT && process.stderr.write(bytes));
  const wasi = new WASI([name], [], [new OpenFile(new File([])), quiet, quiet], { debug: false });
  const glut = {
    create_window() {},
    elapsed_ms: () => clock.ms,
    window_size: () => SIZE,
    main_loop() {
      throw new MainLoop();
    },
  };
  // Every WebGL entry answers as a context that takes everything would: a fresh name for what it
  // creates, success for what it is asked, no error, an empty log.
  let memory = null;
  let names = 0;
  const ints = (at, ...values) => new Int32Array(memory.buffer, at, values.length).set(values);
  const answers = {
    getError: () => 0,
    getIntegerv: (pname, at) => (pname === GL_VIEWPORT ? ints(at, 0, 0, SIZE, SIZE) : ints(at, 4096)),
    getShaderiv: (shader, pname, at) => ints(at, pname === GL_INFO_LOG_LENGTH ? 0 : 1),
    getProgramiv: (program, pname, at) => ints(at, pname === GL_INFO_LOG_LENGTH ? 0 : 1),
    getShaderInfoLog: (shader, size, at) => at && ints(at, 0),
    getProgramInfoLog: (program, size, at) => at && ints(at, 0),
    genBuffers: (n, at) => ints(at, ...Array.from({ length: n }, () => ++names)),
    genTextures: (n, at) => ints(at, ...Array.from({ length: n }, () => ++names)),
  };
  const webgl = new Proxy({}, { get: (_, entry) => answers[entry] ?? (() => ++names) });
  const draws = { begin() {}, vertex() {} };  // the draw list's recorder, never on here
  const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi.wasiImport, glut, webgl, draws });
  memory = instance.exports.memory;
  wasi.inst = instance;
  try {
    instance.exports._start();
  } catch (error) {
    if (!(error instanceof MainLoop) && !(error instanceof WASIProcExit)) throw error;
  }
  instance.exports.runtime_reshape(SIZE, SIZE);
  return { instance, clock, name };
}

function draw(run, frames) {
  const started = performance.now();
  for (let i = 0; i < frames; i++) {
    if (!run.instance.exports.runtime_display()) throw new Error(`${run.name} posted no frame`);
    run.clock.ms += STEP_MS;
  }
  return (performance.now() - started) / frames;
}

const [frames, rounds, ...paths] = process.argv.slice(2);
const runs = paths.map((path) => start(new WebAssembly.Module(fs.readFileSync(path)), path));
for (const run of runs) draw(run, Number(frames));  // warm-up: the engine's optimising tier
const results = runs.map(() => []);
for (let round = 0; round < Number(rounds); round++) {
  runs.forEach((run, i) => results[i].push(draw(run, Number(frames))));
}
console.log(JSON.stringify(results));
