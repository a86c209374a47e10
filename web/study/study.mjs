// The study driver: runs one or two programs' frames on the page's own loop and clock, so a
// reader can pause, step, change the speed, restart and open one exact frame from a link.
//
// Each program is a module instance whose GLUT hands its redisplay and elapsed time to a host of
// ours (study_glut.js). Every display refresh the driver decides how many frames to draw and how
// much clock they see: fixed-step programs run `speed` frames a refresh (below 1, a frame every
// second or fourth refresh), timed ones one frame a refresh with a clock running at `speed`.
// Restarting makes fresh instances from the compiled module, so the pool and the counters are
// back at their start without touching the programs.

export const SPEEDS = [0.25, 0.5, 1, 2, 4];  // the rates offered: frames per refresh, or clock rate
export const LINK_STEP_MS = 1000 / 60;     // clock per frame, ms, for a step and a link's replay
// On the way to a link's frame, frames are drawn a few at a time between display refreshes: the
// page stays responsive, and the WebGL driver is not handed more unpresented frames than it holds.
const SEEK_FRAMES_PER_REFRESH = 8;  // frames drawn before the next display refresh, at most
const SEEK_SLICE_MS = 40;           // ms of drawing before the next display refresh, at most
const FPS_WINDOW_MS = 1000;  // ms of recent frames the frames-per-second readout counts

// One compiled module per program, shared by every instance a page makes of it. A program's
// script defines its module factory as create_<name> (Emscripten's MODULARIZE and EXPORT_NAME).
const compiled = new Map();

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`could not load ${src}`));
    document.head.append(script);
  });
}

function compile(program) {
  if (!compiled.has(program.name)) {
    compiled.set(
      program.name,
      Promise.all([loadScript(program.js), WebAssembly.compileStreaming(fetch(program.wasm))]).then(([, wasm]) => ({
        factory: window[`create_${program.name}`],
        wasm,
      }))
    );
  }
  return compiled.get(program.name);
}

// Runs `start` (which makes a module instance) and notes in `listeners` every listener added to
// window or document meanwhile. Emscripten's GLUT and browser support add some that nothing ever
// removes; they would keep a dropped instance, and its memory, alive for as long as the page.
async function keepingListeners(listeners, start) {
  const targets = [window, document];
  for (const target of targets) {
    target.addEventListener = function (...args) {
      listeners.push([target, args]);
      return EventTarget.prototype.addEventListener.apply(this, args);
    };
  }
  try {
    return await start();
  } finally {
    for (const target of targets) delete target.addEventListener;
  }
}

// One program on one canvas: a module instance, its frame count and its clock.
export class Run {
  constructor(program, slot) {
    this.program = program;  // { name, js, wasm, timed }
    this.slot = slot;        // the element the canvas lives in; data-canvas-id names the canvas
    this.canvas = null;
    this.frame = 0;          // frames drawn since the instance started
    this.clockMs = 0;        // what glutGet(GLUT_ELAPSED_TIME) answers, before rounding down
    this.workMs = null;      // ms of the last frame's display call
    this.drawFrame = null;   // the pending redisplay: draws one frame when called
    this.failed = null;      // what went wrong, when the instance stopped working
    this.resizeWatch = null; // passes the canvas's size changes on to the program
    this.listeners = [];     // [target, arguments] of what the instance listens to on window and document
    this.instance = null;    // the module instance: its exports and its memory
  }

  get timed() {
    return this.program.timed;
  }

  // A fresh instance on a fresh canvas in the slot; the previous instance's context is released.
  async start() {
    const { factory, wasm } = await compile(this.program);
    this.stop();
    const canvas = document.createElement("canvas");
    canvas.id = this.slot.dataset.canvasId;
    canvas.width = 300;
    canvas.height = 300;
    canvas.setAttribute("aria-label", `${this.program.name}, live`);
    this.slot.replaceChildren(canvas);
    this.canvas = canvas;
    this.frame = 0;
    this.clockMs = 0;
    this.workMs = null;
    this.drawFrame = null;
    this.failed = null;
    const run = this;
    const instance = await keepingListeners(this.listeners, () => factory({
      canvas,
      studyHost: {
        post(draw) {
          run.drawFrame = draw;
        },
        elapsedMs() {
          return Math.floor(run.clockMs);
        },
      },
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((made) => receive(made, wasm));
        return {};
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      onAbort(what) {
        run.failed = `${run.program.name} stopped: ${what}`;
      },
    }));
    this.instance = instance;
    // Whoever changes the canvas's size (a script, the page's layout, a test), the program hears
    // of it, as a window manager would tell a native one.
    let size = [canvas.width, canvas.height];
    this.resizeWatch = new MutationObserver(() => {
      if (canvas.width !== size[0] || canvas.height !== size[1]) {
        size = [canvas.width, canvas.height];
        instance._pageResize(size[0], size[1]);
      }
    });
    this.resizeWatch.observe(canvas, { attributes: true, attributeFilter: ["width", "height"] });
  }

  // Draws one frame after moving the clock on by stepMs; false when the program has no frame pending.
  runFrame(stepMs) {
    const draw = this.drawFrame;
    if (draw === null || this.failed !== null) return false;
    this.drawFrame = null;
    this.clockMs += stepMs;
    const start = performance.now();
    draw();
    this.workMs = performance.now() - start;
    this.frame += 1;
    return true;
  }

  // Lets go of the canvas's WebGL context at once rather than when it is collected.
  stop() {
    if (this.canvas === null) return;
    this.resizeWatch.disconnect();
    for (const [target, args] of this.listeners.splice(0)) target.removeEventListener(...args);
    const gl = this.canvas.getContext("webgl");
    const lose = gl && gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    this.canvas = null;
    this.instance = null;
    this.drawFrame = null;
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
    this.refreshes = 0;        // display refreshes seen while running
    this.lastNow = null;       // performance.now() of the last refresh that ran, ms
    this.clockOwedMs = 0;      // clock time the timed programs have yet to see, ms
    this.frameTimes = [];      // performance.now() of recent frames, for frames per second
    this.generation = 0;       // bumped by every restart, so an older one's work stops
    this.arrival = null;       // how the last trip to a link's frame went: frames, ms, ms since the page started
    this.tick = this.tick.bind(this);
  }

  get frame() {
    return this.runs[0].frame;
  }

  get allTimed() {
    return this.runs.every((run) => run.timed);
  }

  fps() {
    const since = performance.now() - FPS_WINDOW_MS;
    while (this.frameTimes.length > 0 && this.frameTimes[0] < since) this.frameTimes.shift();
    return this.paused || this.busy ? 0 : this.frameTimes.length;
  }

  // Starts the page: live from the first frame, or paused at `frame` when a link names one.
  async open(frame) {
    requestAnimationFrame(this.tick);
    if (frame === null) {
      await this.restart();
    } else {
      await this.goTo(frame);
    }
  }

  async restart() {
    const generation = ++this.generation;
    this.busy = "starting";
    this.changed();
    try {
      for (const run of this.runs) await run.start();  // one at a time: each notes its own listeners
    } catch (error) {
      if (generation === this.generation) {
        this.message = `Could not start the program: ${error.message || error}`;
        this.busy = null;
        this.paused = true;
        this.changed();
      }
      return false;
    }
    if (generation !== this.generation) return false;
    this.busy = null;
    this.clockOwedMs = 0;
    this.frameTimes = [];
    this.lastNow = performance.now();
    this.changed();
    return true;
  }

  // Frame `target` from a fresh start on the link's fixed step, as fast as the page allows, then paused.
  async goTo(target) {
    this.paused = true;
    if (!(await this.restart())) return;
    const generation = this.generation;
    const started = performance.now();
    while (this.frame < target) {
      this.busy = `going to frame ${target}`;
      this.changed();
      const sliceEnd = performance.now() + SEEK_SLICE_MS;
      for (let n = 0; n < SEEK_FRAMES_PER_REFRESH && this.frame < target && performance.now() < sliceEnd; ++n) {
        if (!this.stepAll(LINK_STEP_MS)) return;
      }
      await new Promise((resolve) => requestAnimationFrame(resolve));
      if (generation !== this.generation) return;
    }
    this.busy = null;
    this.arrival = { frames: target, ms: performance.now() - started, sincePageStartMs: performance.now() };
    this.changed();
  }

  pause() {
    this.paused = true;
    this.changed();
  }

  resume() {
    this.paused = false;
    this.lastNow = performance.now();
    this.changed();
  }

  togglePause() {
    if (this.paused) this.resume();
    else this.pause();
  }

  // One frame on the link's fixed step; pauses first when running.
  step() {
    if (this.busy) return;
    this.paused = true;
    this.stepAll(LINK_STEP_MS);
    this.changed();
  }

  setSpeed(speed) {
    if (SPEEDS.includes(speed)) this.speed = speed;
    this.changed();
  }

  // Frames this refresh: timed programs one, fixed-step ones by the speed. A fixed-step program
  // compared with a timed one sets the pace for both; the timed one's clock still runs at the
  // speed, shared out over the frames it draws.
  framesThisRefresh() {
    if (this.allTimed) return 1;
    if (this.speed >= 1) return this.speed;
    return this.refreshes % Math.round(1 / this.speed) === 0 ? 1 : 0;
  }

  tick() {
    requestAnimationFrame(this.tick);
    if (this.paused || this.busy) return;
    const now = performance.now();
    this.clockOwedMs += (now - this.lastNow) * this.speed;
    this.lastNow = now;
    const frames = this.framesThisRefresh();
    this.refreshes += 1;
    if (frames === 0) return;
    const stepMs = this.clockOwedMs / frames;
    this.clockOwedMs = 0;
    for (let i = 0; i < frames; ++i) {
      if (!this.stepAll(stepMs)) return;
      this.frameTimes.push(now);
    }
    this.changed();
  }

  // Every run draws one frame; a run that cannot stops the page with a message instead of a hang.
  stepAll(stepMs) {
    for (const run of this.runs) {
      if (!run.runFrame(stepMs)) {
        this.message = run.failed || `${run.program.name} has no frame to draw.`;
        this.paused = true;
        this.busy = null;
        this.changed();
        return false;
      }
    }
    return true;
  }

  changed() {
    this.onChange(this);
  }
}
