// The page side of the runtime: starts a program in a Web Worker of its own that owns the canvas
// (an OffscreenCanvas), and offers the worker's requests as methods of the same names, each
// resolving with its one reply, and the program's events (web/runtime/protocol.mjs lists both).
//
//   const instance = await start({ canvas, wasm, name });   // wasm: a URL, bytes or a WebAssembly.Module
//   instance.on("state", (state) => state.frame);
//   await instance.pause(); await instance.step(); instance.speed(2); await instance.moveTo(20); instance.stop();
//
// Events (CustomEvent, the facts in `detail`): "state" (frame, workMs, fps, paused, speed, seeking,
// offStep: the first frame whose clock was not the link's step, or null, ...), "arrived" (the trip
// a start asked for reached its frame: frames, ms), "output" (a batch of the program's lines,
// bounded by the worker: lines as [stream, text, frame], dropped, droppedFrames, fresh), "stdout"
// and "stderr" (each line of a batch), "ended" (the program stopped: exit, trap or unresponsive;
// `kept`: it failed in a frame's display, and the worker goes on at the frame before it),
// "inspect" and "draws" (the study tools'). A listener added with on() hears first what was said
// before it listened: main's output, the last ending, the pool's description.
// stop() ends the worker at once, even in an endless loop, and puts a fresh canvas of the same size
// in the old one's place (`instance.canvas` afterwards); requests still waiting resolve with null.
import { LINK_STEP_MS } from "./rates.mjs";
import { Replies, request } from "./protocol.mjs";
import { notStartedText } from "./ending.mjs";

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
    this.ended = null;  // { exit }, { trap } or { unresponsive } once the program has stopped
    this.replies = new Replies();
    this.heardAt = performance.now();
    this.worker = null;
    this.watch = null;           // the interval that looks at the worker's last word
    this.unresponsive = false;   // the worker has been found stuck, and the page told
    this.begun = false;
    // What a late listener hears first: main's output batches, the last ending, the pool's description.
    this.kept = { output: [], ended: [], inspect: [] };
  }

  // Listens to `type`'s events, after hearing those of them kept from before.
  on(type, handle) {
    for (const detail of this.kept[type] ?? []) handle(detail);
    this.addEventListener(type, (event) => handle(event.detail));
  }

  async begin() {
    const module = await compileModule(this.options.wasm);
    const offscreen = this.canvas.transferControlToOffscreen();
    this.worker = new Worker(workerUrl, { type: "module", name: this.options.name });
    this.worker.onmessage = (event) => this.heard(event.data);
    this.worker.onerror = (event) => this.heard({ type: "ended", trap: event.message || "the worker failed" });
    // A program that never gets through main (an endless loop before its main loop) is ended here:
    // until it has started, nobody else holds it to stop it.
    let stuck;
    const limit = new Promise((resolve, reject) => {
      stuck = setTimeout(() => {
        // Refused before the worker is ended, whose end answers the start's request with null.
        reject(new Error(notStartedText(this.options.name, START_LIMIT_MS)));
        this.stop();
      }, START_LIMIT_MS);
    });
    const started = this.ask("start", {
      module, canvas: offscreen, name: this.options.name, args: this.options.args ?? [],
      pace: this.options.pace ?? "frames", stepMs: this.options.stepMs ?? LINK_STEP_MS,
      paused: Boolean(this.options.paused), moveTo: this.options.seekTo ?? null, readings: this.options.readings ?? null,
      tweaks: this.options.tweaks ?? null,
    }, [offscreen]);
    this.watch = setInterval(() => this.checkResponsive(), WATCH_EVERY_MS);
    await Promise.race([started, limit]);
    clearTimeout(stuck);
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
        emit("state", message);
        if (message.arrived) emit("arrived", message.arrived);
        break;
      case "ended":
        this.endedWith(message);
        break;
      case "reply":
        this.replies.settle(message);
        break;
      case "inspect":
        if (message.pool !== undefined) this.kept.inspect = [message];
        emit(message.type, message);
        break;
      default:
        emit(message.type, message);
    }
  }

  // The program stopped (or, `kept`, failed a frame and went back to the one before).
  endedWith(how) {
    if (!how.kept) this.ended = how;
    this.kept.ended = [how];
    this.dispatchEvent(new CustomEvent("ended", { detail: how }));
  }

  // A batch of the program's lines (the worker bounds them): an "output" event for the batch, a
  // "stdout" or "stderr" event for each line, and the same lines on the console.
  printed({ lines, dropped, droppedFrames, fresh }, emit) {
    const batch = { lines, dropped, droppedFrames, fresh };
    if (!this.begun) this.kept.output.push(batch);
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
    if (this.worker) this.ask("ping");
    const quiet = performance.now() - this.heardAt;
    if (this.worker && !this.ended && quiet > UNRESPONSIVE_AFTER_MS && !this.unresponsive) {
      this.unresponsive = true;
      this.endedWith({ unresponsive: true, quietMs: quiet });
    }
  }

  // Request `type` (protocol.mjs): resolves with its reply's value, or null once the worker is ended.
  ask(type, fields = {}, transfer = []) {
    if (!this.worker) return Promise.resolve(null);
    const { id, answered } = this.replies.open();
    this.worker.postMessage(request(type, id, fields), transfer);
    return answered;
  }

  run() { return this.ask("run"); }
  pause() { return this.ask("pause"); }
  step() { return this.ask("step"); }
  speed(speed) { return this.ask("speed", { speed }); }
  // Any frame, behind or ahead, paused (from the worker's snapshots).
  moveTo(frame) { return this.ask("moveTo", { frame }); }
  // Frame `frame` drawn again and read, as readPixels gives it: { frame, width, height, pixels }.
  framePixels(frame) { return this.ask("framePixels", { frame }); }
  cancel() { return this.ask("cancel"); }
  // What main and frames 1 to `frame` read of the program's clock, whole ms (frames drawn so far).
  readings(frame) { return this.ask("readings", { frame }); }
  // New values for a tweak build's table: the program plays again from its start to the frame it
  // is on; resolves with { frame } once that frame is on the canvas (null if it did not get there).
  tweak(values) { return this.ask("tweak", { values }); }
  resize(width, height) { return this.ask("resize", { width, height }); }
  context() { return this.ask("context"); }
  loseContext() { return this.ask("loseContext"); }
  restoreContext() { return this.ask("restoreContext"); }
  // The pool inspector: { op: "open", open, particle }, { op: "choose", particle }, { op: "pick",
  // x, y }, { op: "pool" }...; "inspect" events carry the pool's description and the picked
  // particle's record and trail.
  inspect(fields) { return this.ask("inspect", fields); }
  // The draw list: { op: "open" }, { op: "close" }, { op: "show", index } (the draw's vertices once
  // the canvas shows the frame up to it). "draws" events carry a frame's draws.
  draws(fields) { return this.ask("draws", fields); }

  // Ends the worker, whatever it is doing, and gives the page a fresh canvas in the same place.
  stop() {
    if (!this.worker) return this.canvas;
    clearInterval(this.watch);
    this.worker.terminate();
    this.worker = null;
    this.replies.settleAll(null);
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
