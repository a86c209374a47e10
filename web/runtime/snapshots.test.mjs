// The snapshots a program instance goes back to (snapshots.mjs) under Node's test runner, on a
// WebAssembly memory the test writes: pages shared where unchanged, the budget thinned to, the
// snapshot found for a frame, the near snapshot, and the bytes put back.
import assert from "node:assert/strict";
import { test } from "node:test";
import { BUDGET_BYTES, Snapshots } from "./snapshots.mjs";

const PAGE = 65536;

// A memory of `pages` pages, each page's first word its number.
function memoryOf(pages) {
  const memory = new WebAssembly.Memory({ initial: pages, maximum: 64 });
  for (let i = 0; i < pages; i++) new DataView(memory.buffer).setUint32(i * PAGE, i);
  return memory;
}

// Frame `frame` of a program that writes page 1 in every frame and page 2 + (frame % spread) in
// some: a snapshot after it differs from the one before in those pages only.
function drawFrame(memory, frame, spread = 4) {
  const view = new DataView(memory.buffer);
  view.setUint32(PAGE + 8, frame);
  if (frame % 3 === 0) view.setUint32((2 + (frame % spread)) * PAGE + 4 * (frame % 1000), frame);
}

const copy = (memory) => new Uint8Array(memory.buffer).slice();

test("a snapshot shares the pages that did not change since the one before, and costs the ones that did", () => {
  const memory = memoryOf(8);
  const snapshots = new Snapshots();
  const first = snapshots.take(0, memory, [1024], { size: [300, 300] });
  assert.equal(snapshots.bytes, 8 * PAGE);
  new Uint8Array(memory.buffer)[3 * PAGE + 17] = 9;  // one page written
  const second = snapshots.take(8, memory, [2048], {});
  const shared = second.pages.map((page, i) => page === first.pages[i]);
  assert.deepEqual(shared, [true, true, true, false, true, true, true, true]);
  assert.equal(snapshots.bytes, 9 * PAGE);
  // A page written back to what it held is the same bytes: shared again.
  new Uint8Array(memory.buffer)[3 * PAGE + 17] = 0;
  const third = snapshots.take(16, memory, [2048], {});
  // Compared with the snapshot just before it (frame 8's), page 3 changed again: a copy of its own.
  assert.deepEqual(third.pages.map((page, i) => page === second.pages[i]), shared);
  assert.equal(snapshots.bytes, 10 * PAGE);
  assert.deepEqual(third.globals, [2048]);
});

test("copyInto gives back the bytes of the snapshot's frame, in a memory as large or larger", () => {
  const memory = memoryOf(6);
  const snapshots = new Snapshots();
  const taken = new Map();
  for (let frame = 0; frame <= 40; frame++) {
    drawFrame(memory, frame);
    if (snapshots.due(frame)) {
      snapshots.take(frame, memory, [], {});
      taken.set(frame, copy(memory));
    }
  }
  memory.grow(2);
  new Uint8Array(memory.buffer).fill(0xab, 6 * PAGE);
  for (const [frame, bytes] of taken) {
    const snapshot = snapshots.atOrBefore(frame);
    assert.equal(snapshot.frame, frame);
    Snapshots.copyInto(snapshot, memory);
    const now = new Uint8Array(memory.buffer);
    assert.ok(Buffer.compare(now.subarray(0, bytes.length), bytes) === 0, `frame ${frame}: the same bytes`);
    assert.ok(now.subarray(bytes.length).every((b) => b === 0), `frame ${frame}: the pages it did not have are zero`);
  }
});

test("atOrBefore: the latest snapshot at or before a frame", () => {
  const memory = memoryOf(2);
  const snapshots = new Snapshots();
  for (const frame of [0, 8, 16, 24]) snapshots.take(frame, memory, [], {});
  const cases = [[0, 0], [1, 0], [7, 0], [8, 8], [15, 8], [23, 16], [24, 24], [1e6, 24]];
  for (const [frame, found] of cases) assert.equal(snapshots.atOrBefore(frame).frame, found, `frame ${frame}`);
  assert.deepEqual([8, 9, 32].map((frame) => snapshots.due(frame)), [false, false, true]);
  assert.deepEqual([12, 32].map((frame) => snapshots.due(frame, 16)), [false, true]);
});

test("the budget holds over a long run: the spacing doubles, frame 0's is kept, the rest on the spacing", () => {
  for (const budgetPages of [12, 40]) {
    const budgetBytes = budgetPages * PAGE;
    const memory = memoryOf(6);
    const snapshots = new Snapshots({ budgetBytes });
    const taken = new Map();
    let spacings = new Set();
    for (let frame = 0; frame <= 3000; frame++) {
      drawFrame(memory, frame, 3);
      if (snapshots.due(frame)) {
        snapshots.take(frame, memory, [], {});
        taken.set(frame, copy(memory));
      }
      assert.ok(snapshots.heldBytes <= budgetBytes, `${budgetPages} pages, frame ${frame}: ${snapshots.heldBytes} bytes held`);
      spacings.add(snapshots.spacing);
    }
    const frames = snapshots.list.map((snapshot) => snapshot.frame);
    assert.equal(frames[0], 0, `${budgetPages} pages: frame 0's is kept`);
    assert.ok(snapshots.spacing > 8 && frames.slice(1).every((frame) => frame % snapshots.spacing === 0),
              `${budgetPages} pages: spacing ${snapshots.spacing}, frames ${frames}`);
    assert.ok([...spacings].every((spacing, i, all) => i === 0 || spacing === 2 * all[i - 1]), `spacings ${[...spacings]}`);
    // What is left still gives each of its frames back.
    for (const snapshot of snapshots.list) {
      const into = new WebAssembly.Memory({ initial: 6 });
      Snapshots.copyInto(snapshot, into);
      assert.ok(Buffer.compare(copy(into), taken.get(snapshot.frame)) === 0, `${budgetPages} pages: frame ${snapshot.frame}`);
    }
  }
  assert.equal(BUDGET_BYTES, 64 * 1024 * 1024);
});

test("the budget counts what else is held (the clock's history)", () => {
  const memory = memoryOf(4);
  const snapshots = new Snapshots({ budgetBytes: 10 * PAGE });
  snapshots.extraBytes = 5 * PAGE;
  for (let frame = 0; frame <= 200; frame += 8) {
    drawFrame(memory, frame);
    snapshots.take(frame, memory, [], {});
    assert.ok(snapshots.bytes <= 10 * PAGE, `frame ${frame}: ${snapshots.bytes}`);
  }
});

test("the near snapshot: one off the spacing at a time, and one on the spacing stays", () => {
  const memory = memoryOf(4);
  const snapshots = new Snapshots();
  for (const frame of [0, 8, 16, 24]) {
    drawFrame(memory, frame);
    snapshots.take(frame, memory, [], {});
  }
  const near = (frame) => {
    drawFrame(memory, frame);
    return snapshots.takeNear(frame, memory, [], {});
  };
  const frames = () => snapshots.list.map((snapshot) => snapshot.frame);
  const thirteen = near(13);
  assert.equal(thirteen.frame, 13);
  assert.deepEqual(frames(), [0, 8, 13, 16, 24]);
  assert.equal(snapshots.atOrBefore(15).frame, 13, "the frames just after it start from it");
  const eight = snapshots.atOrBefore(8);
  const itsOwn = thirteen.pages.filter((page, i) => page !== eight.pages[i]);  // what frame 13 cost
  const next = near(21);
  assert.deepEqual(frames(), [0, 8, 16, 21, 24], "the near one before is dropped");
  assert.ok(itsOwn.length > 0 && itsOwn.every((page) => next.pages.includes(page)),
            "its pages' copies are filled again rather than made anew");
  assert.equal(snapshots.bytes, snapshots.heldBytes);
  near(32);
  near(5);
  assert.deepEqual(frames(), [0, 5, 8, 16, 24, 32], "one on the spacing stays when the next near one comes");
  assert.equal(snapshots.near.frame, 5);
});
