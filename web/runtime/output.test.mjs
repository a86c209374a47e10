// The runtime's output bounds (output.mjs) under Node's test runner, on a clock the test moves.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Output, LINES_PER_BATCH, BYTES_PER_SECOND, LINE_BYTES, FLUSH_EVERY_MS, TRIP_LINES } from "./output.mjs";

const bytes = (text) => new TextEncoder().encode(text);

// An Output on a clock at `clock.ms`, on a trip while `trip.on`, and the batches it posted.
function output() {
  const clock = { ms: 0 };
  const trip = { on: false };
  const batches = [];
  const out = new Output((batch) => batches.push(batch), () => clock.ms, () => trip.on);
  return {
    out, clock, trip, batches,
    lines: () => batches.flatMap((b) => b.lines),
    dropped: () => batches.reduce((n, b) => n + b.dropped, 0),
    droppedFrames: () => batches.flatMap((b) => b.droppedFrames),
  };
}
const textBytes = (lines) => lines.reduce((n, [, text]) => n + new TextEncoder().encode(text).length + 1, 0);

test("writes are cut into lines, whatever pieces they come in, each stream on its own", () => {
  const { out, lines } = output();
  const stdout = out.writer("stdout");
  const stderr = out.writer("stderr");
  stdout(bytes("one\ntw"));
  stderr(bytes("err"));
  stdout(bytes("o\n\nthr"));
  stderr(bytes("or\n"));
  stdout(bytes("ee"));
  out.finish();  // the last line has no newline
  assert.deepEqual(lines(), [["stdout", "one", 0], ["stdout", "two", 0], ["stdout", "", 0], ["stderr", "error", 0], ["stdout", "three", 0]]);
});

test("a line longer than the bound is cut and marked, in one write or many", () => {
  for (const pieces of [1, 7, 3000]) {
    const { out, lines } = output();
    const write = out.writer("stdout");
    const long = "x".repeat(3 * LINE_BYTES);
    for (let at = 0; at < long.length; at += Math.ceil(long.length / pieces)) write(bytes(long.slice(at, at + Math.ceil(long.length / pieces))));
    write(bytes("\nshort\n"));
    out.flush();
    assert.deepEqual(lines(), [["stdout", "x".repeat(LINE_BYTES) + "…", 0], ["stdout", "short", 0]], `${pieces} pieces`);
  }
});

test("a batch holds at most its lines, a second at most its bytes; the rest is counted", () => {
  // (lines written at once, bytes a line, seconds they are spread over): what is sent and dropped
  const cases = [
    { lines: LINES_PER_BATCH * 3, size: 9, batches: 1 },
    { lines: 20000, size: 20, batches: 30 },
    { lines: 20000, size: 2000, batches: 30 },
  ];
  for (const { lines: count, size, batches: windows } of cases) {
    const { out, clock, lines, dropped } = output();
    const write = out.writer("stdout");
    const perWindow = Math.ceil(count / windows);
    let written = 0;
    for (let w = 0; w < windows; ++w) {
      for (let i = 0; i < perWindow && written < count; ++i, ++written) write(bytes("y".repeat(size - 1) + "\n"));
      clock.ms += FLUSH_EVERY_MS;
      out.flush();
    }
    const seconds = Math.ceil((windows * FLUSH_EVERY_MS) / 1000);
    const sent = lines().length;
    assert.equal(sent + dropped(), count, "every line is sent or counted");
    assert.ok(sent <= windows * LINES_PER_BATCH, `${sent} lines in ${windows} batches`);
    const sentBytes = textBytes(lines());
    assert.ok(sentBytes <= seconds * BYTES_PER_SECOND + LINE_BYTES * 2, `${sentBytes} bytes in ${seconds} s`);
    assert.ok(sent > 0, "some lines get through");
  }
});

test("a write inside a long call sends its lines once the flush time has come, and not before", () => {
  const { out, clock, batches } = output();
  const write = out.writer("stdout");
  write(bytes("early\n"));
  assert.equal(batches.length, 0);
  clock.ms += FLUSH_EVERY_MS;
  write(bytes("later\n"));
  assert.deepEqual(batches.map((b) => b.lines.map(([, t]) => t)), [["early", "later"]]);
});

test("muted, lines are neither sent nor counted, and a line begun then ends as it would have", () => {
  const { out, batches, lines } = output();
  const write = out.writer("stdout");
  out.muted = true;
  write(bytes("again\nhalf "));
  out.flush();
  assert.deepEqual(batches, []);
  out.muted = false;
  write(bytes("a line\n"));
  out.finish();
  assert.deepEqual(lines(), [["stdout", "half a line", 0]]);
});

test("a line begun before a snapshot is held by it and put back with it", () => {
  const { out, lines } = output();
  const write = out.writer("stdout");
  write(bytes("begun "));
  const held = out.held();
  write(bytes("one way\n"));
  out.putBack(held);
  write(bytes("another way\n"));
  out.flush();
  assert.deepEqual(lines(), [["stdout", "begun one way", 0], ["stdout", "begun another way", 0]]);
});

test("a line belongs to the frame it ends in; lines not kept go as ranges of the frames they had", () => {
  const { out, clock, lines, dropped, droppedFrames } = output();
  const write = out.writer("stdout");
  write(bytes("in main\nbegun in main, "));
  out.frame = 1;
  write(bytes("ended in frame 1\n"));
  // Frames 2 to 4 print past a batch's bound; after a batch, frame 5 within it, 6 and 7 past it.
  for (const [frame, count] of [[2, LINES_PER_BATCH], [3, 5], [4, 5], [5, LINES_PER_BATCH - 5], [6, 10], [7, 5]]) {
    out.frame = frame;
    for (let i = 0; i < count; ++i) write(bytes(`frame ${frame} line ${i}\n`));
    if (frame === 4) {
      clock.ms += FLUSH_EVERY_MS;
      out.flush();
    }
  }
  out.flush();
  assert.deepEqual(lines().slice(0, 3), [["stdout", "in main", 0], ["stdout", "begun in main, ended in frame 1", 1], ["stdout", "frame 2 line 0", 2]]);
  assert.ok(lines().every(([, text, frame]) => frame === Number(/^frame (\d+)/.exec(text)?.[1] ?? frame)), "each line has its frame");
  assert.deepEqual(droppedFrames(), [[2, 4, 12], [6, 7, 10]]);
  assert.equal(dropped(), 22);
});

test("a trip's lines go when it ends, the newest first as far as the bounds allow, the rest counted", () => {
  // lines of the trip (frames 1.., `perFrame` a frame, `size` bytes each), bytes sent live just
  // before it in the same second: what goes
  const cases = [
    { name: "a Run to frame 300 printing 5 lines a frame", lines: 1500, perFrame: 5, size: 12, before: 0 },
    { name: "a flood", lines: 200000, perFrame: 20000, size: 12, before: 0 },
    { name: "long lines", lines: 500, perFrame: 1, size: 3000, before: 0 },
    { name: "after a second's live lines", lines: 1500, perFrame: 5, size: 12, before: BYTES_PER_SECOND - 1000 },
  ];
  for (const { name, lines: count, perFrame, size, before } of cases) {
    const { out, trip, lines, dropped, droppedFrames } = output();
    const write = out.writer("stdout");
    const live = "l".repeat(99) + "\n";
    for (let sent = 0; sent + live.length <= before; sent += live.length) {
      write(bytes(live));
      if (out.lines.length === LINES_PER_BATCH) out.flush();
    }
    out.flush();
    const liveLines = lines().length;
    const liveBytes = textBytes(lines());
    trip.on = true;
    for (let i = 0; i < count; ++i) {
      out.frame = 1 + Math.floor(i / perFrame);
      write(bytes(`${String(i).padStart(8, "0")}`.padEnd(size - 1, "t") + "\n"));
    }
    out.flush();
    assert.equal(lines().length, liveLines, `${name}: nothing goes while the trip lasts`);
    trip.on = false;
    out.flush();
    const sent = lines().slice(liveLines);
    assert.equal(sent.length + dropped(), count, `${name}: every line is sent or counted`);
    assert.ok(sent.length <= TRIP_LINES && textBytes(sent) + liveBytes <= BYTES_PER_SECOND, `${name}: ${sent.length} lines sent`);
    const first = count - sent.length;
    assert.deepEqual(sent.map(([, text, frame]) => [Number(text.slice(0, 8)), frame]),
                     sent.map((_, i) => [first + i, 1 + Math.floor((first + i) / perFrame)]), `${name}: the newest lines, in order`);
    if (first > 0) assert.deepEqual(droppedFrames(), [[1, 1 + Math.floor((first - 1) / perFrame), first]], `${name}: the frames of those counted`);
    if (name.startsWith("a Run")) assert.equal(dropped(), 0, "a trip's lines within the bounds all go");
  }
});

test("a long trip's lines go once a second, the newest of each, within the bounds", () => {
  // Line n of the trip says n; each batch is posted as a line is written, and ends with that line.
  const clock = { ms: 0 };
  let written = 0;
  const batches = [];
  const out = new Output((batch) => batches.push({ batch, newest: written - 1 }), () => clock.ms, () => true);
  const write = out.writer("stdout");
  const seconds = 5;
  for (; clock.ms < seconds * 1000; clock.ms += FLUSH_EVERY_MS) {
    for (let i = 0; i < 1000; ++i) write(bytes(`${written++}`.padEnd(19, ".") + "\n"));
  }
  const sent = batches.flatMap(({ batch }) => batch.lines);
  const counted = batches.reduce((n, { batch }) => n + batch.dropped, 0) + out.drops.reduce((n, [, , count]) => n + count, 0);
  assert.equal(sent.length + counted + out.trip.length - out.tripFrom, written, "every line is sent, counted or held");
  assert.ok(batches.length >= seconds - 1 && textBytes(sent) <= seconds * BYTES_PER_SECOND, `${sent.length} lines before the trip ends`);
  for (const { batch, newest } of batches) {
    const numbers = batch.lines.map(([, text]) => Number.parseInt(text, 10));
    assert.deepEqual(numbers, numbers.map((_, i) => newest - numbers.length + 1 + i), "each batch: the newest lines");
  }
});

test("a line after a trip goes after the trip's lines", () => {
  const { out, trip, lines } = output();
  const write = out.writer("stdout");
  trip.on = true;
  write(bytes("on the trip\n"));
  trip.on = false;
  write(bytes("after it\n"));
  out.flush();
  assert.deepEqual(lines().map(([, text]) => text), ["on the trip", "after it"]);
});

test("trips one after the other cost the page no more bytes a second than live lines", () => {
  const { out, clock, trip, lines } = output();
  const write = out.writer("stdout");
  // A tweak dragged: a trip every 10 ms, each printing more than a second's bytes.
  for (let t = 0; t < 200; ++t) {
    trip.on = true;
    for (let i = 0; i < 400; ++i) write(bytes("z".repeat(99) + "\n"));
    trip.on = false;
    out.flush();
    clock.ms += 10;
    const sentBytes = textBytes(lines());
    assert.ok(sentBytes <= Math.ceil(clock.ms / 1000) * BYTES_PER_SECOND, `${sentBytes} bytes in ${clock.ms} ms`);
  }
});

test("a fresh start lets go of what the last one printed and tells the page", () => {
  const { out, trip, batches, lines } = output();
  const write = out.writer("stdout");
  write(bytes("old, not yet sent\nold, begun "));
  trip.on = true;
  out.frame = 4;
  write(bytes("old, on a trip\n"));
  out.restart();
  trip.on = false;
  out.flush();
  assert.deepEqual(batches.map((b) => [b.fresh, b.lines]), [[true, []]]);
  write(bytes("new\n"));
  out.flush();
  assert.deepEqual(lines(), [["stdout", "new", 0]]);
  assert.equal(batches[1].fresh, false);
});
