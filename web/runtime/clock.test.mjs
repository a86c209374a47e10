// The clock a program reads (clock.mjs) under Node's test runner: frames drawn again after a rewind
// read what they read the first time, and past the furthest frame the clock goes on from there.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Clock } from "./clock.mjs";

// Draws frames with the clock's moves `moves` ([beforeMs, afterMs] a frame, as the worker gives
// them) from the frame the clock is at; what the program read in each frame, by frame number.
function draw(clock, moves) {
  const reads = new Map();
  for (const [beforeMs, afterMs] of moves) {
    clock.beforeFrame(beforeMs);
    reads.set(clock.frame + 1, clock.read());
    clock.afterFrame(afterMs);
  }
  return reads;
}

// Live frames move the clock before the display by the time that passed (uneven, fractions of a
// millisecond); stepped and sought frames move it a fixed step after the display.
const live = (count, seed) => Array.from({ length: count }, (_, i) => [((i * 7 + seed) % 13) + 0.37, 0]);
const stepped = (count, stepMs = 16) => Array.from({ length: count }, () => [0, stepMs]);

test("a frame drawn again after a rewind reads what it read, and past the tip the clock goes on", () => {
  const ways = {
    live: live(60, 3),
    stepped: stepped(60),
    "live then stepped then live": [...live(20, 1), ...stepped(20, 10), ...live(20, 5)],
    "stepped then live": [...stepped(30), ...live(30, 2)],
  };
  for (const [way, moves] of Object.entries(ways)) {
    for (const back of [0, 1, 19, 20, 21, 45, 59, 60]) {
      const clock = new Clock({ startMs: 250 });
      const first = draw(clock, moves);
      const tipMs = clock.read();
      clock.rewind(back);
      // Frames drawn again move the clock as a live refresh would ask; it must not matter.
      const again = draw(clock, live(60 - back, 11));
      for (const [frame, ms] of again) assert.equal(ms, first.get(frame), `${way}, back to ${back}: frame ${frame}`);
      assert.equal(clock.frame, 60);
      assert.equal(clock.read(), tipMs, `${way}, back to ${back}: the clock is where the furthest frame left it`);

      // On past the tip: the same reads as a clock that never went back.
      const straight = new Clock({ startMs: 250 });
      draw(straight, moves);
      const more = [...stepped(5, 9), ...live(5, 4)];
      assert.deepEqual([...draw(clock, more)], [...draw(straight, more)], `${way}, back to ${back}: on past the tip`);
    }
  }
});

test("rewound to a frame between frames, the clock reads what it read just after that frame", () => {
  const clock = new Clock({ startMs: 1000 });
  const reads = draw(clock, [...stepped(10, 16), ...live(10, 0)]);
  clock.rewind(0);
  assert.equal(clock.read(), 1000, "frame 0: what main read");
  for (const frame of [1, 5, 10, 15]) {
    clock.rewind(frame);
    assert.equal(clock.read(), reads.get(frame), `frame ${frame}`);
    assert.equal(clock.ahead, false, `frame ${frame}: not moved on since`);
  }
  assert.equal(clock.furthest, 20);
  assert.equal(clock.bytes, 8 * 20);
});

test("live refreshes: frames per refresh and the clock's step, by pace and speed", () => {
  const cases = [
    // pace, speed, refresh times (ms), [frames, stepMs] of each refresh after the first
    ["frames", 1, [0, 16, 40], [[1, 16], [1, 24]]],
    ["frames", 3, [0, 30], [[3, 30]]],
    ["frames", 0.5, [0, 16, 32, 48, 64], [[0, 0], [1, 16], [0, 0], [1, 16]]],
    ["clock", 2, [0, 16, 20], [[1, 32], [1, 8]]],
    ["clock", 0.25, [0, 40], [[1, 10]]],
  ];
  for (const [pace, speed, times, expected] of cases) {
    const clock = new Clock({ pace });
    clock.speed = speed;
    clock.resume(times[0]);
    clock.refresh(times[0]);
    const got = times.slice(1).map((now) => {
      const { frames, stepMs } = clock.refresh(now);
      return [frames, stepMs];
    });
    assert.deepEqual(got, expected, `${pace} at speed ${speed}`);
  }
});
