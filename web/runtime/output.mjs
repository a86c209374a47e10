// What a program writes on stdout and stderr, cut into lines and sent to the page in batches, each
// line with the frame it was written in, and bounded: a program that prints without end (every
// particle of every frame, or in an endless loop) costs the page a few hundred lines a second,
// never its main thread or its memory.
//
// A line belongs to the frame being drawn when it ended (0: before the first frame, in main). A
// batch goes at most every FLUSH_EVERY_MS, looked at after each frame and inside the program's
// writes (so a loop that never returns still shows what it printed), and at once after the
// worker has answered one of the page's messages (a step, a reshape) or when the program ends.
// Each batch holds at most LINES_PER_BATCH lines and each second at most BYTES_PER_SECOND of
// text; the lines past either are counted, not kept, and the count goes with the next batch as
// `dropped`, with the frames they were written in as `droppedFrames`.
//
// A trip (the frames of a seek, drawn back to back out of sight) prints faster than a batch's
// bound: its lines are held in the worker, the last TRIP_LINES and BYTES_PER_SECOND of them, and
// go when it ends (or, on a long trip, once a second), as far as that second's bytes allow: the
// newest first, the older counted.
//
// Frames drawn again (after going back to a snapshot) print the lines they printed the first time:
// `muted`, they are neither sent nor counted, as the page has them.

export const LINES_PER_BATCH = 100;       // lines sent in one batch: 1,000 a second at most
export const BYTES_PER_SECOND = 32768;    // bytes of text sent in one second, both streams together
export const LINE_BYTES = 1024;           // the longest line kept; the rest of a longer one is cut
export const FLUSH_EVERY_MS = 100;        // ms between two batches
export const TRIP_LINES = 2000;           // lines a trip holds for the page: as many as its panel keeps

const NEWLINE = 10;
const CUT_MARK = "…";  // ends a line that was cut at LINE_BYTES

export class Output {
  // `post(batch)` sends { type: "output", lines: [[stream, text, frame], ...], dropped,
  // droppedFrames: [[first, last, count], ...], fresh } to the page. `tripping()` says whether
  // the frames drawn now are a trip's.
  constructor(post, now = () => performance.now(), tripping = () => false) {
    this.post = post;
    this.now = now;
    this.tripping = tripping;
    this.frame = 0;            // the frame the lines written now belong to (the worker sets it)
    this.lines = [];
    this.drops = [];           // [first frame, last frame, count] of the lines counted, not kept
    this.trip = [];            // a trip's lines held: { stream, bytes, cut, frame }, oldest first
    this.tripFrom = 0;         // where the trip's held lines begin in `trip`
    this.tripBytes = 0;
    this.fresh = false;        // the program starts again: the page lets go of the lines it has
    this.secondStart = now();
    this.bytesThisSecond = 0;
    this.lastFlush = this.secondStart;
    this.partial = new Map();  // stream -> { bytes: the line so far (at most LINE_BYTES), cut }
    this.decoder = new TextDecoder("utf-8", { fatal: false });
    this.muted = false;        // while frames already shown are drawn again: their lines were sent
  }

  // The lines begun and not yet ended, for a snapshot of the program; putBack() takes them again.
  held() {
    return new Map([...this.partial].map(([stream, { bytes, cut }]) => [stream, { bytes: bytes.slice(), cut }]));
  }

  putBack(partial) {
    this.partial = new Map([...partial].map(([stream, { bytes, cut }]) => [stream, { bytes: bytes.slice(), cut }]));
  }

  // A fresh start of the program in the same worker (new values for a tweak build): what the
  // last one printed and did not send is let go, and the next batch tells the page to do so too.
  restart() {
    this.lines = [];
    this.drops = [];
    this.trip = [];
    this.tripFrom = 0;
    this.tripBytes = 0;
    this.partial = new Map();
    this.frame = 0;
    this.fresh = true;
  }

  // The function WASI's fd_write calls for `stream` ("stdout" or "stderr") with the bytes written.
  writer(stream) {
    return (bytes) => this.write(stream, bytes);
  }

  write(stream, bytes) {
    let from = 0;
    for (;;) {
      const end = bytes.indexOf(NEWLINE, from);
      if (end < 0) break;
      this.line(stream, bytes, from, end);
      from = end + 1;
    }
    if (from < bytes.length) this.keepPartial(stream, bytes.subarray(from));
    this.due();
  }

  // Sends a batch if the last went FLUSH_EVERY_MS ago.
  due() {
    const now = this.now();
    if (now - this.lastFlush >= FLUSH_EVERY_MS) this.flush(now);
  }

  // The line of `stream` that ends at bytes[end] (a newline), begun by what was kept of it before.
  line(stream, bytes, from, end) {
    const before = this.partial.get(stream);
    this.partial.delete(stream);
    if (this.muted) return;  // neither sent nor counted: it was, the first time
    if (this.tripping()) {
      this.hold(stream, before, bytes, from, end);
      return;
    }
    if (this.trip.length > this.tripFrom) this.flush();  // the trip's lines go before this one
    const length = (before ? before.bytes.length : 0) + (end - from);
    if (!this.room(length)) {
      this.drop(this.frame);
      return;
    }
    const whole = joined(before, bytes, from, end);
    this.bytesThisSecond += whole.bytes.length + 1;
    this.lines.push([stream, this.text(whole), this.frame]);
  }

  text({ bytes, cut }) {
    return this.decoder.decode(bytes) + (cut ? CUT_MARK : "");
  }

  // A trip's line, held (its bytes copied: they are the program's memory); the oldest held go
  // past TRIP_LINES or BYTES_PER_SECOND, counted.
  hold(stream, before, bytes, from, end) {
    const whole = joined(before, bytes, from, end);
    if (whole.bytes.buffer === bytes.buffer) whole.bytes = whole.bytes.slice();
    this.trip.push({ stream, bytes: whole.bytes, cut: whole.cut, frame: this.frame });
    this.tripBytes += whole.bytes.length + 1;
    while (this.trip.length - this.tripFrom > TRIP_LINES || this.tripBytes > BYTES_PER_SECOND) {
      const oldest = this.trip[this.tripFrom++];
      this.tripBytes -= oldest.bytes.length + 1;
      this.drop(oldest.frame);
    }
    if (this.tripFrom > TRIP_LINES) {
      this.trip = this.trip.slice(this.tripFrom);
      this.tripFrom = 0;
    }
  }

  // The trip's held lines into the batch, the newest first as far as this second's bytes allow.
  settleTrip() {
    const held = this.trip.slice(this.tripFrom);
    this.trip = [];
    this.tripFrom = 0;
    this.tripBytes = 0;
    this.newSecond();
    let first = held.length;
    let bytes = this.bytesThisSecond;
    while (first > 0 && bytes + held[first - 1].bytes.length + 1 <= BYTES_PER_SECOND) bytes += held[--first].bytes.length + 1;
    for (let i = 0; i < first; ++i) this.drop(held[i].frame);
    this.bytesThisSecond = bytes;
    for (let i = first; i < held.length; ++i) this.lines.push([held[i].stream, this.text(held[i]), held[i].frame]);
  }

  // A line of `frame` counted, not kept: the frames of such lines go as ranges, each of frames that
  // all had one.
  drop(frame) {
    const last = this.drops[this.drops.length - 1];
    if (last && frame >= last[0] && frame <= last[1] + 1) {
      last[1] = Math.max(last[1], frame);
      last[2] += 1;
    } else {
      this.drops.push([frame, frame, 1]);
    }
  }

  newSecond() {
    const now = this.now();
    if (now - this.secondStart >= 1000) {
      this.secondStart = now;
      this.bytesThisSecond = 0;
    }
  }

  // Whether a line of `length` bytes fits in this batch and this second.
  room(length) {
    this.newSecond();
    return this.lines.length < LINES_PER_BATCH && this.bytesThisSecond + Math.min(length, LINE_BYTES) + 1 <= BYTES_PER_SECOND;
  }

  // The start of a line with no newline yet: kept up to LINE_BYTES, the rest marked as cut.
  keepPartial(stream, bytes) {
    const before = this.partial.get(stream) ?? { bytes: new Uint8Array(0), cut: false };
    const kept = Math.min(bytes.length, LINE_BYTES - before.bytes.length);
    if (kept > 0) {
      const joined = new Uint8Array(before.bytes.length + kept);
      joined.set(before.bytes);
      joined.set(bytes.subarray(0, kept), before.bytes.length);
      before.bytes = joined;
    }
    before.cut ||= kept < bytes.length;
    this.partial.set(stream, before);
  }

  // Sends the lines so far (a trip's, once it has ended or a second has passed) and the count of
  // those dropped, if there are any; a new batch begins.
  flush(now = this.now()) {
    this.lastFlush = now;
    if (this.trip.length > this.tripFrom && (!this.tripping() || now - this.secondStart >= 1000)) this.settleTrip();
    if (this.lines.length === 0 && this.drops.length === 0 && !this.fresh) return;
    const dropped = this.drops.reduce((sum, [, , count]) => sum + count, 0);
    this.post({ type: "output", lines: this.lines, dropped, droppedFrames: this.drops, fresh: this.fresh });
    this.lines = [];
    this.drops = [];
    this.fresh = false;
  }

  // The program has ended: a last line without its newline is a line too.
  finish() {
    for (const stream of [...this.partial.keys()]) this.line(stream, new Uint8Array([NEWLINE]), 0, 0);
    this.flush();
  }
}

// The line ending at bytes[end], begun by `before` (what was kept of it): at most LINE_BYTES of it,
// and whether it was cut.
function joined(before, bytes, from, end) {
  if (!before) {
    const kept = Math.min(end - from, LINE_BYTES);
    return { bytes: bytes.subarray(from, from + kept), cut: kept < end - from };
  }
  const kept = Math.min(end - from, LINE_BYTES - before.bytes.length);
  const whole = new Uint8Array(before.bytes.length + kept);
  whole.set(before.bytes);
  whole.set(bytes.subarray(from, from + kept), before.bytes.length);
  return { bytes: whole, cut: before.cut || kept < end - from };
}
