// The clock a program instance reads (glutGet(GLUT_ELAPSED_TIME)) and the frame it is at, kept
// as one object in the worker, with the clock of every frame drawn so far.
//
// A frame drawn for the first time moves the clock as its caller asks: live frames by the time
// that passed (times the speed), stepped and sought frames by a fixed step. A frame drawn again
// (after going back to a snapshot) reads the clock it read the first time, so the program draws
// the same frame; past the furthest frame drawn, the clock goes on from where it had got to.
//
// A page opened from a link that carries the readings of the reader's run (`replay`, whole ms:
// what frames 1, 2, … read) gives each new frame up to there its reading instead of a move.
import { LINK_STEP_MS } from "./rates.mjs";

export class Clock {
  constructor({ pace = "frames", stepMs = LINK_STEP_MS, startMs = 0, replay = [] } = {}) {
    this.pace = pace;      // "frames": fixed-step or paced by a fixed-step partner; "clock": timed alone
    this.stepMs = stepMs;  // the clock's step for stepped and sought frames, ms
    this.speed = 1;        // frames per refresh, or the clock's rate
    this.startMs = startMs;  // what main read
    this.frame = 0;        // frames drawn since the program started
    this.ms = startMs;     // what the clock answers now, before rounding down
    this.ahead = true;     // the clock has moved on since the last frame read it (at the start, and after a step)
    this.history = [];     // the clock each frame read, ms: history[k] for frame k + 1
    this.tip = { ms: startMs, ahead: true };  // the clock after the furthest frame drawn
    this.owedMs = 0;       // live time not yet given to a frame
    this.lastNow = null;   // performance.now() at the last live refresh
    this.refreshes = 0;    // live refreshes seen
    this.replay = replay;  // the readings a link carries: replay[k] for frame k + 1
    // The first frame whose reading is not the fixed step's (main: frame 0, reading one step;
    // frame k: k steps), or null: a link to a frame before it needs no readings.
    this.offStep = Math.floor(startMs) === stepMs ? null : 0;
  }

  // What the program reads: whole milliseconds.
  read() {
    return Math.floor(this.ms);
  }

  // The furthest frame drawn so far.
  get furthest() {
    return this.history.length;
  }

  // Before a frame's display: a new frame's clock moves `beforeMs`; a frame drawn before reads what it read then.
  beforeFrame(beforeMs) {
    if (this.frame < this.history.length) this.ms = this.history[this.frame];
    else if (this.frame < this.replay.length) this.ms = this.replay[this.frame];
    else this.ms += beforeMs;
  }

  // After a frame's display: a new frame's clock is kept and moves `afterMs`.
  afterFrame(afterMs) {
    if (this.frame < this.history.length) {
      this.frame += 1;
      if (this.frame === this.history.length) this.atTip();
      return;
    }
    this.history.push(this.ms);
    if (this.offStep === null && this.read() !== this.history.length * this.stepMs) this.offStep = this.history.length;
    // A replayed frame leaves the clock where the reader's run had it: at the frame's reading.
    if (this.frame < this.replay.length) afterMs = 0;
    this.ms += afterMs;
    this.ahead = afterMs > 0;
    this.frame += 1;
    this.tip = { ms: this.ms, ahead: this.ahead };
  }

  atTip() {
    this.ms = this.tip.ms;
    this.ahead = this.tip.ahead;
  }

  // Back (or on) at `frame`, as the clock was just after that frame was drawn.
  rewind(frame) {
    this.frame = frame;
    if (frame >= this.history.length) this.atTip();
    else {
      this.ms = frame === 0 ? this.startMs : this.history[frame - 1];
      this.ahead = false;
    }
  }

  // A live refresh at `now`: how many frames it draws, and the clock's move before each.
  refresh(now) {
    this.owedMs += (now - this.lastNow) * this.speed;
    this.lastNow = now;
    let frames = 1;
    if (this.pace !== "clock") {
      frames = this.speed >= 1 ? this.speed : this.refreshes % Math.round(1 / this.speed) === 0 ? 1 : 0;
    }
    this.refreshes += 1;
    if (frames === 0) return { frames, stepMs: 0 };
    const stepMs = this.owedMs / frames;
    this.owedMs = 0;
    return { frames, stepMs };
  }

  // Live time starts again from `now` (after a pause, a step or a seek).
  resume(now) {
    this.lastNow = now;
  }

  // What main and frames 1 to `frame` read, whole ms (frames drawn so far).
  readings(frame) {
    return [Math.floor(this.startMs), ...this.history.slice(0, frame).map(Math.floor)];
  }

  // Bytes its history holds (counted with the snapshots).
  get bytes() {
    return 8 * this.history.length;
  }
}
