// The study driver: one or two programs on a page, each running in the page runtime's worker,
// under one set of controls, so a reader can pause, step, change the speed, restart and open one
// exact frame from a link (replayed on the gallery's step of 16 ms a frame).
//
// The frames themselves run in the workers (web/runtime/worker.mjs); this module keeps the page's
// view of them (frame numbers, work, messages) and sends every control to each run. A timed
// program's link carries the clock its run read (when that was not the fixed step), and the
// linked page replays those readings instead of the step. Restarting ends
// the workers and starts fresh ones on fresh canvases, so the pool and the counters are at their start.
import { moduleOf, paceOf, startRun } from "../runtime/run_start.mjs";
import { LINK_STEP_MS, SPEEDS } from "../runtime/rates.mjs";
import { WINDOW } from "../facts.mjs";
import { encodeClock } from "./address.mjs";
import { endText } from "../runtime/ending.mjs";

// One program on one canvas: a runtime instance and what it last reported.
export class Run {
  constructor(program, slot) {
    this.program = program;  // { name, wasm, timed, tweaks }: tweaks, a tweak build's table ({ module, values })
    this.slot = slot;        // the element the canvas lives in; data-canvas-id names the canvas
    this.canvas = null;
    this.instance = null;
    this.state = { frame: 0, workMs: null, fps: 0 };
    this.failed = null;      // what went wrong, when the instance stopped working
    this.halt = null;        // { frame, message }: frame `frame` failed, and the instance stays at the frame before
    this.halts = 0;          // failures the instance came back from
    this.waiting = new Set(); // the checks of when(), looked at again when the instance stops
    this.pausing = Promise.resolve(null);  // the last pause's reply
  }

  get timed() {
    return this.program.timed;
  }

  get frame() {
    return this.state.frame;
  }

  get workMs() {
    return this.state.workMs;
  }

  // A fresh instance on a fresh canvas in the slot (`width` x `height`), started as `how` says
  // (web/runtime/run_start.mjs: pace, stepMs, paused, seekTo); the previous worker is ended.
  async start({ width, height, ...how }, onEvent) {
    await moduleOf(this.program);  // compiled before the old worker ends: its canvas shows until then
    this.stop();
    const canvas = document.createElement("canvas");
    canvas.id = this.slot.dataset.canvasId;
    canvas.width = width ?? WINDOW[0];
    canvas.height = height ?? WINDOW[1];
    canvas.setAttribute("aria-label", `${this.program.name}, live`);
    this.slot.replaceChildren(canvas);
    this.canvas = canvas;
    this.state = { frame: 0, workMs: null, fps: 0 };
    this.failed = null;
    this.halt = null;
    const instance = await startRun(canvas, { program: this.program, ...how });
    this.instance = instance;
    this.state = instance.state;
    const listen = (type, handle) => instance.on(type, (detail) => {
      if (this.instance === instance) handle(detail);
    });
    listen("state", (state) => {
      this.state = state;
      onEvent("frame", this, state);
    });
    listen("arrived", (arrival) => onEvent("arrived", this, arrival));
    listen("output", (batch) => onEvent("output", this, batch));
    // A failure in a frame leaves the instance at the frame before it, working (`kept`).
    listen("ended", (how) => {
      const message = endText(this.program.name, how);
      if (how.kept) {
        this.halt = { frame: how.frame + 1, message };
        this.halts += 1;
      } else {
        this.failed = message;
      }
      for (const look of [...this.waiting]) look();
      onEvent("ended", this);
    });
  }

  // Request `operation` of the instance (web/runtime/protocol.mjs): resolves with its reply, or
  // with null once the run has stopped or failed a frame first.
  send(operation, ...args) {
    if (!this.instance) return Promise.resolve(null);
    const { instance, halts } = this;
    const replied = instance[operation](...args);
    let look;
    const stopped = new Promise((resolve) => {
      look = () => (this.failed || this.halts !== halts || this.instance !== instance) && resolve(null);
    });
    this.waiting.add(look);
    return Promise.race([replied, stopped]).finally(() => this.waiting.delete(look));
  }

  // Resolves once the run's state passes `test`, or the run has stopped or failed a frame.
  when(test) {
    const instance = this.instance;
    const halts = this.halts;
    return new Promise((resolve) => {
      const look = () => {
        if (this.failed || this.halts !== halts || this.instance !== instance || test(this.state)) {
          instance?.removeEventListener("state", look);
          this.waiting.delete(look);
          resolve();
        }
      };
      this.waiting.add(look);
      instance?.addEventListener("state", look);
      look();
    });
  }

  // Frame `frame` from the worker's snapshots, paused; resolves once it is on the canvas.
  async moveTo(frame) {
    await this.send("moveTo", frame);
  }

  // One frame on the link's step, paused; resolves once it is on the canvas.
  async stepOnce() {
    await this.send("step");
  }

  // Pauses the run; resolves once the frame it paused at is on the canvas.
  pause() {
    this.pausing = this.send("pause");
    return this.pausing;
  }

  // Ends the worker at once and leaves a plain canvas of the same size in the slot.
  stop() {
    if (this.instance === null) return;
    this.canvas = this.instance.stop();
    this.instance = null;
    for (const look of [...this.waiting]) look();
  }
}

// One set of controls over the runs of a page: they all draw the same frames together.
export class Study {
  constructor(runs, onChange) {
    this.runs = runs;
    this.onChange = onChange;  // called with this whenever the readout may have changed
    this.speed = 1;
    this.paused = false;
    this.busy = null;          // what the page is doing instead of running ("starting", "going to frame N")
    this.message = null;       // a fault to show, from a link or a program
    this.notStarted = null;    // why the last restart could not start the programs, if it could not
    this.progress = null;      // { frame, target } while going to a link's frame
    this.goingLive = null;     // the start under way that runs on once at its frame (startAt)
    this.generation = 0;       // bumped by every restart, so an older one's work stops
    this.arrival = null;       // how the last trip to a link's frame went: frames, ms, ms since the page started
    this.stepMs = LINK_STEP_MS;
    this.seekStarted = null;   // when the last restart began, for the trip's time
    this.arrived = new Set();  // the runs that have reached the link's frame
    this.firstFrameMs = null;  // ms from the page's start to the first frame the page heard of
    this.queue = Promise.resolve();  // pauses and steps, one after the other
    this.wanted = null;        // the frame the timeline asks for next, while a move is under way
    this.moving = null;        // the move under way
    this.output = null;        // where the program's lines go (the program page's panel), if anywhere
  }

  // Another program under the same controls, in `slot` (started by the next restart); and away again.
  addRun(program, slot) {
    const run = new Run(program, slot);
    this.runs.push(run);
    return run;
  }

  removeRun(run) {
    run.stop();
    this.runs = this.runs.filter((other) => other !== run);
  }

  // The furthest frame every run has drawn: the timeline's end.
  get furthest() {
    return Math.min(...this.runs.map((run) => run.state.furthest ?? run.frame));
  }

  // Resolves when every pause and step asked for so far is done (the page's tests wait on it).
  idle() {
    return this.queue;
  }

  later(operation) {
    this.queue = this.queue.then(operation, operation);
    return this.queue;
  }

  get frame() {
    return Math.min(...this.runs.map((run) => run.frame));
  }

  // Whether every run is of a timed program: the runs are then paced by the clock.
  get allTimed() {
    return paceOf(this.runs.map((run) => run.program)) === "clock";
  }

  fps() {
    return this.paused || this.busy ? 0 : Math.min(...this.runs.map((run) => run.state.fps ?? 0));
  }

  // Starts the page: live from the first frame, or paused at `frame` when a link names one (on
  // the clock readings it carries for each run, where it carries them).
  async open(frame, readings = []) {
    if (frame === null) {
      await this.restart();
    } else {
      await this.goTo(frame, readings);
    }
  }

  // Whether a link to `frame` needs a run's clock readings: a timed run whose clock left the
  // fixed step by then (any run still running may have).
  clockLinked(frame) {
    return this.runs.some((run) => run.timed && run.instance && !run.failed
      && (!run.state.paused || (run.state.offStep ?? Infinity) <= frame));
  }

  // The clocks a link to `frame` carries: { clocks, tooLong }, clocks[i] run i's encoded readings
  // (null: the fixed step's, or an untimed run), tooLong the names of the runs whose readings
  // are too many for a link (the link replays those on the fixed step).
  async linkClocks(frame) {
    const tooLong = [];
    const clocks = await Promise.all(this.runs.map(async (run) => {
      if (!run.timed || !run.instance || (run.state.offStep ?? Infinity) > frame) return null;
      const clock = await encodeClock(await run.instance.readings(frame));
      if (clock === null) tooLong.push(run.program.name);
      return clock;
    }));
    return { clocks, tooLong };
  }

  // Fresh instances, running (or paused, or on their way to `seekTo`). The link's message, if any,
  // belongs to the start it came with: a restart clears it.
  async restart({ seekTo = null, readings = [], keepMessage = false } = {}) {
    const generation = ++this.generation;
    this.busy = "starting";
    if (!keepMessage) this.message = null;
    this.notStarted = null;
    this.arrival = null;
    this.arrived = new Set();
    this.seekStarted = performance.now();
    this.output?.clear();
    this.changed();
    const pace = paceOf(this.runs.map((run) => run.program));
    const sizes = this.runs.map((run) => (run.canvas ? [run.canvas.width, run.canvas.height] : WINDOW));
    try {
      await Promise.all(this.runs.map((run, i) => run.start(
        { pace, paused: this.paused || seekTo !== null, seekTo, readings: readings[i] ?? null, stepMs: this.stepMs,
          width: sizes[i][0], height: sizes[i][1] },
        (type, source, detail) => generation === this.generation && this.heard(type, source, detail))));
    } catch (error) {
      if (generation === this.generation) {
        this.notStarted = `${error.message || error}`;
        this.message = `Could not start the program: ${this.notStarted}`;
        this.busy = null;
        this.paused = true;
        this.changed();
      }
      return false;
    }
    if (generation !== this.generation) return false;
    for (const run of this.runs) run.send("speed", this.speed);
    // A link's own message (a frame past the cap, say) leaves the trip to go on; a run that stopped ends it.
    const stopped = this.runs.some((run) => run.failed);
    this.busy = seekTo === null || this.arrived.size === this.runs.length || stopped ? null : `going to frame ${seekTo}`;
    this.changed();
    return true;
  }

  // Every run from a fresh start to `frame` (null: from the first frame), paused there, or with
  // `live` running on from there once every run has come to it (one that failed on the way stays
  // where it failed); `live` with no frame runs from the start. Resolves with { ok } once started,
  // or { ok: false, why } ("" when no reason was given).
  // A move, a pause or a step while on the way wins: the page stays where the reader took it.
  async startAt(frame, live) {
    this.paused = frame !== null && !live;
    const going = (this.goingLive = {});
    if (!(await this.restart(frame === null ? {} : { seekTo: frame }))) return { ok: false, why: this.notStarted ?? "" };
    if (frame !== null && live) {
      Promise.all(this.runs.map((run) => run.when((state) => !state.seeking && state.frame >= frame)))
        .then(() => this.goingLive !== going || this.runs.some((run) => run.failed || run.halt) || this.resume());
    }
    return { ok: true };
  }

  // `run`'s program stopped (its worker ended first when `end`): the page is no longer busy with
  // it, and the readout says it stopped.
  stopped(run, { end }) {
    if (end) run.stop();
    this.busy = null;
    this.changed();
  }

  heard(type, run, detail) {
    if (type === "output") {
      this.output?.add(detail);
      return;
    }
    if (type === "ended") {
      this.message = run.failed ?? run.halt.message;
      this.paused = true;
      this.busy = null;
      this.progress = null;
      for (const other of this.runs) other.pause();
      // The others come to the frame before the one that failed, where the failed run stays.
      const others = this.runs.filter((other) => other !== run && !other.failed);
      if (!run.failed && others.length) this.later(() => Promise.all(others.map((other) => other.moveTo(Math.max(1, run.halt.frame - 1)))));
    } else if (type === "arrived") {
      this.arrived.add(run);
      if (this.arrived.size === this.runs.length) {
        this.busy = null;
        this.progress = null;
        this.arrival = { frames: detail.frames, ms: performance.now() - this.seekStarted, sincePageStartMs: performance.now() };
      }
    } else if (type === "frame" && detail.seeking) {
      this.progress = { frame: this.frame, target: detail.seeking.target };
    }
    if (type === "frame" && detail.frame > 0 && this.firstFrameMs === null) this.firstFrameMs = performance.now();
    this.changed();
  }

  // Frame `target` from a fresh start on the link's fixed step (or each run's `readings`), as
  // fast as the page allows, then paused.
  async goTo(target, readings = []) {
    this.paused = true;
    await this.restart({ seekTo: target, readings, keepMessage: true });
  }

  // Stops a trip to a link's frame where it is, paused.
  cancelSeek() {
    if (!this.busy || !this.busy.startsWith("going to")) return this.queue;
    this.goingLive = null;
    for (const run of this.runs) run.pausing = run.send("cancel");
    this.busy = null;
    this.progress = null;
    this.paused = true;
    this.changed();
    return this.later(() => this.align());
  }

  // Pauses every run; two runs are then brought to the same frame (the one behind steps on).
  pause() {
    this.paused = true;
    this.goingLive = null;
    for (const run of this.runs) run.pause();
    this.changed();
    return this.later(() => this.align());
  }

  // Where the last pause left each run is known once its reply has come.
  async align() {
    await Promise.all(this.runs.map((run) => run.pausing));
    const ahead = Math.max(...this.runs.map((run) => run.frame));
    for (const run of this.runs) {
      while (run.frame < ahead && !run.failed && run.instance) await run.stepOnce();
    }
    this.changed();
  }

  // The message of a failure the page came back from stays while the page is at the frame before
  // it; a move, a step or Resume leaves that moment (going on to the failure shows it again).
  leaveFailure() {
    if (this.message !== null && this.runs.some((run) => run.halt?.message === this.message)) this.message = null;
  }

  resume() {
    if (this.busy) return this.queue;
    this.leaveFailure();
    this.paused = false;
    this.changed();
    return this.later(() => {
      for (const run of this.runs) run.send("run");
    });
  }

  // Pause, or during a trip to a link's frame, stop it where it is.
  togglePause() {
    if (this.busy && this.busy.startsWith("going to")) this.cancelSeek();
    else if (this.paused) this.resume();
    else this.pause();
  }

  // One frame on the link's fixed step; pauses first when running. Resolves once every run has drawn it.
  step() {
    if (this.busy || this.runs.some((run) => run.failed)) return this.queue;
    this.leaveFailure();
    if (!this.paused) this.pause();
    return this.later(async () => {
      await Promise.all(this.runs.map((run) => run.stepOnce()));
      this.changed();
    });
  }

  // Any frame, behind or ahead, paused; every run goes there. Asked again while a move is under
  // way, the move goes on to the latest frame asked for once it has shown the one it was going
  // to, so a dragged timeline shows frames all the way. Resolves once the last is shown.
  moveTo(target) {
    if ((this.busy && !this.busy.startsWith("going to")) || this.runs.some((run) => run.failed)) return this.queue;
    if (this.busy) this.cancelSeek();
    target = Math.max(1, Math.round(target));
    if (target !== this.frame) this.leaveFailure();
    if (!this.paused) {
      this.paused = true;
      for (const run of this.runs) run.pause();
    }
    this.wanted = target;
    this.changed();
    this.moving ??= this.later(async () => {
      while (this.wanted !== null) {
        const frame = this.wanted;
        this.wanted = null;
        await Promise.all(this.runs.map((run) => run.moveTo(frame)));
        this.changed();
      }
      this.moving = null;
    });
    return this.moving;
  }

  // `frames` back (or on, when negative), not before frame 1.
  stepBack(frames = 1) {
    return this.moveTo(Math.max(1, (this.wanted ?? this.frame) - frames));
  }

  setSpeed(speed) {
    if (SPEEDS.includes(speed)) {
      this.speed = speed;
      for (const run of this.runs) run.send("speed", speed);
    }
    this.changed();
  }

  // The page resized a canvas: its run's program hears of it (and, paused, shows its frame again).
  resize(index, width, height) {
    this.runs[index].send("resize", width, height);
  }

  changed() {
    this.onChange(this);
  }
}
