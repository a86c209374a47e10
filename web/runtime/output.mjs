// What a program writes on stdout and stderr, cut into lines and sent to the page in batches, and
// bounded: a program that prints without end (every particle of every frame, or in an endless
// loop) costs the page a few hundred lines a second, never its main thread or its memory.
//
// A batch goes at most every FLUSH_EVERY_MS, looked at after each frame and inside the program's
// writes (so a loop that never returns still shows what it printed), and at once after the
// worker has answered one of the page's messages (a step, a reshape) or when the program ends. Each batch holds at most LINES_PER_BATCH lines and each second at most
// BYTES_PER_SECOND of text; the lines past either are counted, not kept, and the count goes with
// the next batch as `dropped`.

export const LINES_PER_BATCH = 100;       // lines sent in one batch: 1,000 a second at most
export const BYTES_PER_SECOND = 32768;    // bytes of text sent in one second, both streams together
export const LINE_BYTES = 1024;           // the longest line kept; the rest of a longer one is cut
export const FLUSH_EVERY_MS = 100;        // ms between two batches

const NEWLINE = 10;
const CUT_MARK = "…";  // ends a line that was cut at LINE_BYTES

export class Output {
  // `post(batch)` sends { type: "output", lines: [[stream, text], ...], dropped } to the page.
  constructor(post, now = () => performance.now()) {
    this.post = post;
    this.now = now;
    this.lines = [];
    this.dropped = 0;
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
    const length = (before ? before.bytes.length : 0) + (end - from);
    if (!this.room(length)) {
      this.dropped += 1;
      return;
    }
    let text;
    if (before) {
      const kept = Math.min(end - from, LINE_BYTES - before.bytes.length);
      const whole = new Uint8Array(before.bytes.length + kept);
      whole.set(before.bytes);
      whole.set(bytes.subarray(from, from + kept), before.bytes.length);
      text = this.decoder.decode(whole) + (before.cut || kept < end - from ? CUT_MARK : "");
    } else {
      const kept = Math.min(end - from, LINE_BYTES);
      text = this.decoder.decode(bytes.subarray(from, from + kept)) + (kept < end - from ? CUT_MARK : "");
    }
    this.bytesThisSecond += Math.min(length, LINE_BYTES) + 1;
    this.lines.push([stream, text]);
  }

  // Whether a line of `length` bytes fits in this batch and this second.
  room(length) {
    const now = this.now();
    if (now - this.secondStart >= 1000) {
      this.secondStart = now;
      this.bytesThisSecond = 0;
    }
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

  // Sends the lines so far and the count of those dropped, if there are any; a new batch begins.
  flush(now = this.now()) {
    this.lastFlush = now;
    if (this.lines.length === 0 && this.dropped === 0) return;
    this.post({ type: "output", lines: this.lines, dropped: this.dropped });
    this.lines = [];
    this.dropped = 0;
  }

  // The program has ended: a last line without its newline is a line too.
  finish() {
    for (const stream of [...this.partial.keys()]) this.line(stream, new Uint8Array([NEWLINE]), 0, 0);
    this.flush();
  }
}
