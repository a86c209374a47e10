// The page side of the runtime: starts a program in a Web Worker of its own that owns the canvas
// (an OffscreenCanvas), and offers the study operations and the program's events.
//
//   const instance = await start({ canvas, wasm, name });   // wasm: a URL, bytes or a WebAssembly.Module
//   instance.addEventListener("frame", (event) => event.detail.frame);
//   instance.pause(); instance.step(); instance.setSpeed(2); instance.seek(600); instance.goTo(20); instance.stop();
//
// Events (CustomEvent, the facts in `detail`): "frame" (state: frame, workMs, fps, paused, speed,
// seeking, offStep: the first frame whose clock was not the link's step, or null), "arrived" (a
// seek reached its frame: frames, ms), "output" (a batch of the program's lines, bounded by the
// worker: lines as [stream, text, frame], dropped: how many more were not sent, droppedFrames:
// their frames as [first, last, count], fresh: the program starts again and the lines before are
// let go; those of main, sent before start() resolves, are also kept in `earlyOutput`), "stdout"
// and "stderr" (each line of a batch), "exit" (code), "trap" (message), "unresponsive" (the worker
// has not answered for a while). An exit or a trap in a frame's display says `kept`: the worker
// goes on at the frame before it (its states say `failing`, the frame that failed).
// stop() ends the worker at once, even in an endless loop, and puts a fresh canvas of the same size
// in the old one's place (`instance.canvas` afterwards).
import { LINK_STEP_MS } from "./rates.mjs";

const UNRESPONSIVE_AFTER_MS = 3000;  // ms without a word from a running worker before it counts as stuck
const START_LIMIT_MS = 5000;         // ms a program may take to get through main before it counts as stuck
const WATCH_EVERY_MS = 500;          // ms between two looks at the worker's last word

// From any script of the site (each one folder below its root: web/bundle.mjs).
const workerUrl = new URL("../runtime/worker.js", import.meta.url);

// A WebAssembly.Module from what the caller has: a URL's response, bytes, or a module already.
export async function compileModule(wasm) {
  if (wasm instanceof WebAssembly.Module) return wasm;
  if (wasm instanceof ArrayBuffer || ArrayBuffer.isView(wasm)) return WebAssembly.compile(wasm);
  return WebAssembly.compileStreaming(fetch(wasm));
}

export class Instance extends EventTarget {
  constructor(canvas, options) {
    super();
    this.canvas = canvas;
    this.options = options;
    this.state = { frame: 0, workMs: null, fps: 0, paused: Boolean(options.paused), speed: 1, seeking: null };
    this.ended = null;  // { exit } or { trap } once the program has stopped
    this.failure = null;  // the last exit or trap, kept (the worker went back a frame) or not
    this.replies = new Map();
    this.nextId = 1;
    this.pausesSent = 0;  // pauses are numbered, so a state can say it comes after the last one
    this.heardAt = performance.now();
    this.worker = null;
    this.watch = null;           // the interval that looks at the worker's last word
    this.unresponsive = false;   // the worker has been found stuck, and the page told
    this.begun = false;
    this.earlyOutput = [];  // the output batches of main, sent before start() resolved and anyone listened
  }

  async begin() {
    const module = await compileModule(this.options.wasm);
    const offscreen = this.canvas.transferControlToOffscreen();
    this.worker = new Worker(workerUrl, { type: "module", name: this.options.name });
    this.worker.onmessage = (event) => this.heard(event.data);
    this.worker.onerror = (event) => this.heard({ type: "trap", trap: event.message || "the worker failed" });
    // A program that never gets through main (an endless loop before its main loop) is ended here:
    // until it has started, nobody else holds it to stop it.
    const started = new Promise((resolve, reject) => {
      const stuck = setTimeout(() => {
        this.stop();
        reject(new Error(`${this.options.name} did not get through main within ${START_LIMIT_MS / 1000} s (an endless loop?)`));
      }, START_LIMIT_MS);
      this.addEventListener("started", () => {
        clearTimeout(stuck);
        resolve();
      }, { once: true });
    });
    this.worker.postMessage({
      type: "start", module, canvas: offscreen, name: this.options.name, args: this.options.args ?? [],
      pace: this.options.pace ?? "frames", stepMs: this.options.stepMs ?? LINK_STEP_MS,
      paused: Boolean(this.options.paused), seekTo: this.options.seekTo ?? null, readings: this.options.readings ?? null,
      tweaks: this.options.tweaks ?? null,
    }, [offscreen]);
    this.watch = setInterval(() => this.checkResponsive(), WATCH_EVERY_MS);
    await started;
    this.begun = true;
    return this;
  }

  heard(message) {
    const emit = (type, detail) => this.dispatchEvent(new CustomEvent(type, { detail }));
    // Printing is no sign of life: a worker stuck in a loop that prints still sends its lines.
    if (message.type === "output") {
      this.printed(message, emit);
      return;
    }
    this.heardAt = performance.now();
    this.unresponsive = false;
    switch (message.type) {
      case "state":
        this.state = message;
        emit("frame", message);
        if (message.arrived) emit("arrived", message.arrived);
        break;
      case "exit":
      case "trap":
        this.failure = message;
        if (!message.kept) this.ended = message;
        emit(message.type, message);
        break;
      case "pong":
        break;
      case "reply":
        this.replies.get(message.id)?.(message.value);
        this.replies.delete(message.id);
        break;
      default:
        emit(message.type, message);
    }
  }

  // A batch of the program's lines (the worker bounds them): an "output" event for the batch, a
  // "stdout" or "stderr" event for each line, and the same lines on the console.
  printed({ lines, dropped, droppedFrames, fresh }, emit) {
    const batch = { lines, dropped, droppedFrames, fresh };
    if (!this.begun) this.earlyOutput.push(batch);
    emit("output", batch);
    for (const [stream, text] of lines) {
      if (stream === "stdout") console.log(text);
      else console.error(text);
      emit(stream, text);
    }
    if (dropped) console.info(`${this.options.name}: ${dropped} more line${dropped === 1 ? "" : "s"} not shown`);
  }

  // The worker answers a ping from its message loop, whatever its display loop does (a hidden tab
  // holds that back): a worker that stays quiet is stuck in the program.
  checkResponsive() {
    this.send("ping");
    const quiet = performance.now() - this.heardAt;
    if (this.worker && !this.ended && quiet > UNRESPONSIVE_AFTER_MS && !this.unresponsive) {
      this.unresponsive = true;
      this.dispatchEvent(new CustomEvent("unresponsive", { detail: { quietMs: quiet } }));
    }
  }

  send(type, fields = {}) {
    this.worker?.postMessage({ type, ...fields });
  }

  ask(type, fields = {}) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.replies.set(id, resolve);
      this.send(type, { ...fields, id });
    });
  }

  run() { this.send("run"); }
  pause() { this.send("pause", { id: ++this.pausesSent }); }
  step() { this.send("step"); }
  setSpeed(speed) { this.send("speed", { speed }); }
  seek(frame) { this.send("seek", { frame }); }
  // Any frame, behind or ahead, paused (from the worker's snapshots); goTo's promise answers
  // with the frame's pixels as readPixels gives them ({ frame, width, height, pixels }).
  goTo(frame) { this.send("goto", { frame }); }
  framePixels(frame) { return this.ask("goto", { frame }); }
  cancel() { this.send("cancel"); }
  // What main and frames 1 to `frame` read of the program's clock, whole ms (frames drawn so far).
  readings(frame) { return this.ask("readings", { frame }); }
  // New values for a tweak build's table: the program plays again from its start to the frame it
  // is on; its states say `tweaked: id` once it is there.
  tweak(values, id) { this.send("tweak", { values, id }); }
  resize(width, height) { this.send("resize", { width, height }); }
  context() { return this.ask("context"); }
  loseContext() { return this.ask("loseContext"); }
  restoreContext() { return this.ask("restoreContext"); }
  // The pool inspector: inspect({ op: "open", open, particle }) or { op: "choose", particle }; the
  // answers of { op: "pick", x, y } and { op: "pool" } come back; the worker's "inspect" events
  // carry the pool's description and the picked particle's record and trail.
  inspect(fields) { this.send("inspect", fields); }
  askInspector(fields) { return this.ask("inspect", fields); }
  // The draw list: draws({ op: "open" }) or { op: "close" }; { op: "show", index } answers with the
  // draw's vertices once the canvas shows the frame up to it. "draws" events carry a frame's draws.
  draws(fields) { return this.ask("draws", fields); }

  // Ends the worker, whatever it is doing, and gives the page a fresh canvas in the same place.
  stop() {
    if (!this.worker) return this.canvas;
    clearInterval(this.watch);
    this.worker.terminate();
    this.worker = null;
    const fresh = document.createElement("canvas");
    for (const { name, value } of this.canvas.attributes) fresh.setAttribute(name, value);
    fresh.width = this.canvas.width;
    fresh.height = this.canvas.height;
    this.canvas.replaceWith(fresh);
    this.canvas = fresh;
    return fresh;
  }
}

// Starts a program on `canvas`: { canvas, wasm, name, args, pace ("frames" or "clock"), paused,
// seekTo (a frame to go to, paused, on the link's step), readings (the clock main and each frame
// up to seekTo read, whole ms, replayed instead of the step), stepMs, tweaks (a tweak build's table) }.
export async function start(options) {
  return new Instance(options.canvas, options).begin();
}
