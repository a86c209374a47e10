// The runtime's output bounds (output.mjs) under Node's test runner, on a clock the test moves.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Output, LINES_PER_BATCH, BYTES_PER_SECOND, LINE_BYTES, FLUSH_EVERY_MS } from "./output.mjs";

const bytes = (text) => new TextEncoder().encode(text);

// An Output on a clock at `clock.ms`, and the batches it posted.
function output() {
  const clock = { ms: 0 };
  const batches = [];
  const out = new Output((batch) => batches.push(batch), () => clock.ms);
  return { out, clock, batches, lines: () => batches.flatMap((b) => b.lines), dropped: () => batches.reduce((n, b) => n + b.dropped, 0) };
}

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
  assert.deepEqual(lines(), [["stdout", "one"], ["stdout", "two"], ["stdout", ""], ["stderr", "error"], ["stdout", "three"]]);
});

test("a line longer than the bound is cut and marked, in one write or many", () => {
  for (const pieces of [1, 7, 3000]) {
    const { out, lines } = output();
    const write = out.writer("stdout");
    const long = "x".repeat(3 * LINE_BYTES);
    for (let at = 0; at < long.length; at += Math.ceil(long.length / pieces)) write(bytes(long.slice(at, at + Math.ceil(long.length / pieces))));
    write(bytes("\nshort\n"));
    out.flush();
    assert.deepEqual(lines(), [["stdout", "x".repeat(LINE_BYTES) + "…"], ["stdout", "short"]], `${pieces} pieces`);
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
    const sentBytes = lines().reduce((n, [, text]) => n + new TextEncoder().encode(text).length + 1, 0);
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
  assert.deepEqual(lines(), [["stdout", "half a line"]]);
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
  assert.deepEqual(lines(), [["stdout", "begun one way"], ["stdout", "begun another way"]]);
});
