// Snapshots of one program instance, so the worker can go back to any frame: the instance's
// linear memory, its mutable globals (the stack pointer) and what the runtime holds for it, taken
// between two frames every `spacing` frames.
//
// Memory is kept in WebAssembly's own pages of 64 KiB: a snapshot holds a page of its own only
// where the page differs from the snapshot before it, and shares that one's copy otherwise, so a
// snapshot costs the pages its frames wrote. When the pages held pass the budget, the spacing
// doubles and the snapshots off the new spacing are dropped (frame 0's is always kept), so the
// budget holds however long the program runs.
const PAGE_BYTES = 65536;
export const BUDGET_BYTES = 64 * 1024 * 1024;  // at most, per instance, history of the clock included
const FIRST_SPACING = 8;                 // frames between two snapshots before any thinning
const SPARE_PAGES = 256;                        // copies of dropped pages kept for the next snapshots, at most (16 MiB)

// Whether two pages hold the same bytes (compared as 32-bit words: equal words are equal bytes).
function samePage(a, b) {
  const x = new Int32Array(a.buffer, a.byteOffset, PAGE_BYTES / 4);
  const y = new Int32Array(b.buffer, b.byteOffset, PAGE_BYTES / 4);
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

export class Snapshots {
  constructor({ budgetBytes = BUDGET_BYTES, spacing = FIRST_SPACING } = {}) {
    this.budgetBytes = budgetBytes;
    this.spacing = spacing;
    this.list = [];          // by frame, ascending
    this.uses = new Map();   // page copy -> how many snapshots hold it
    this.extraBytes = 0;     // what else counts against the budget (the clock's history)
    this.spare = [];         // page copies no snapshot holds any more, filled again rather than made anew
    this.near = null;        // the one snapshot kept off the spacing, just before the last frame gone to
  }

  // What the snapshots hold (the budget is on this).
  get bytes() {
    return this.uses.size * PAGE_BYTES + this.extraBytes;
  }

  // What they hold with the spare copies: kept within the budget too.
  get heldBytes() {
    return this.bytes + this.spare.length * PAGE_BYTES;
  }

  // The latest snapshot at or before `frame` (frame 0's when none is later).
  atOrBefore(frame) {
    let found = null;
    for (const snapshot of this.list) {
      if (snapshot.frame > frame) break;
      found = snapshot;
    }
    return found;
  }

  // Whether the frame just drawn is one to keep: on the spacing, or on `spacing` when that is wider.
  due(frame, spacing = 0) {
    return frame % Math.max(this.spacing, spacing) === 0 && !this.list.some((snapshot) => snapshot.frame === frame);
  }

  // Keeps the instance as it is between frames: `memory` (a WebAssembly.Memory), `globals` (values
  // of its mutable globals), `held` (the runtime's own state for it, already copied).
  take(frame, memory, globals, held) {
    const base = this.atOrBefore(frame);
    const bytes = new Uint8Array(memory.buffer);
    const count = bytes.length / PAGE_BYTES;
    const pages = new Array(count);
    for (let i = 0; i < count; i++) {
      const page = bytes.subarray(i * PAGE_BYTES, (i + 1) * PAGE_BYTES);
      const before = base?.pages[i];
      if (before && samePage(page, before)) pages[i] = before;
      else {
        pages[i] = this.spare.pop() ?? new Uint8Array(PAGE_BYTES);
        pages[i].set(page);
      }
      this.uses.set(pages[i], (this.uses.get(pages[i]) ?? 0) + 1);
    }
    const snapshot = { frame, pages, globals, held };
    const at = this.list.findIndex((other) => other.frame > frame);
    this.list.splice(at < 0 ? this.list.length : at, 0, snapshot);
    while (this.bytes > this.budgetBytes && this.list.length > 1) this.thin();
    return snapshot;
  }

  // Keeps the instance as take() does, as the one snapshot near the frame being gone to (so the
  // frames just before it are reached in a few frames); the one kept before is dropped, unless
  // it is on the spacing.
  takeNear(frame, memory, globals, held) {
    const before = this.near;
    this.near = null;
    if (before && before.frame % this.spacing !== 0 && before.frame !== 0) {
      this.list = this.list.filter((snapshot) => snapshot !== before);
      this.drop(before);
    }
    this.near = this.take(frame, memory, globals, held);
    if (!this.list.includes(this.near)) this.near = null;  // the budget thinned it away at once
    return this.near;
  }

  drop(snapshot) {
    if (snapshot === this.near) this.near = null;
    for (const page of snapshot.pages) {
      const left = this.uses.get(page) - 1;
      if (left > 0) this.uses.set(page, left);
      else {
        this.uses.delete(page);
        if (this.spare.length < SPARE_PAGES && this.heldBytes + PAGE_BYTES <= this.budgetBytes) this.spare.push(page);
      }
    }
  }

  // Doubles the spacing and drops what falls off it; once only frame 0's and one more are left,
  // drops the older of the others.
  thin() {
    const before = this.list.length;
    this.spacing *= 2;
    this.list = this.list.filter((snapshot) => {
      const kept = snapshot.frame === 0 || snapshot.frame % this.spacing === 0;
      if (!kept) this.drop(snapshot);
      return kept;
    });
    if (this.list.length === before && this.list.length > 1) this.drop(this.list.splice(1, 1)[0]);
  }

  // Puts the snapshot's pages back into `memory`, which must be at least as large.
  static copyInto(snapshot, memory) {
    const bytes = new Uint8Array(memory.buffer);
    snapshot.pages.forEach((page, i) => bytes.set(page, i * PAGE_BYTES));
    bytes.fill(0, snapshot.pages.length * PAGE_BYTES);
  }
}
