// The worker's side of the page's inspector: the program's pool read from the module's memory with
// the description the program was built with, and where each particle was drawn in the last frames.
//
// The pool view comes from the module's export runtime_pool (web/runtime/inspect.cpp): the pool's
// address, its length, the record's size and its table of fields, as the program was compiled, so
// an edited record is read as it is. Where a particle is drawn comes from the layer's draws as they
// reach WebGL, with the matrix and viewport each was drawn with. A frame's draws hold every
// particle's vertices in index order, the same number each, so particle i's are the i-th share.
//
// While the inspector is open, the last TRAIL_FRAMES frames are kept, each with the picked
// particle's record as the frame was drawn with it (read before its display: frame K draws from
// the state frame K-1 left), its record after the frame's step, and where it was drawn. A frame
// kept whole also keeps a copy of the whole pool as it was drawn with, for the last two frames
// kept: a particle picked on a paused frame, and the pool's table, read the values drawn. A stepped or sought frame, or a live one while the
// pointer is over the canvas or a click waits, is kept whole (every vertex, to pick from); any other
// live frame keeps only the picked particle's place. The page hears of the picked particle once per
// display refresh, not per frame, and not before it has taken in the report before: a page that
// cannot keep up gets the latest state, never a queue. Closed, the inspector keeps nothing and each
// tapped call costs a test.
import { LAUNCH_CLOCK, readDescription } from "./pool_description.mjs";

export const TRAIL_FRAMES = 60;  // frames of a picked particle's past kept and drawn

const PRIMITIVE_VERTICES = { 0: 1, 1: 2, 4: 3 };  // WebGL's POINTS, LINES, TRIANGLES
const IDENTITY = new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);

function readValue(view, at, type) {
  switch (type) {
    case "float": return view.getFloat32(at, true);
    case "double": return view.getFloat64(at, true);
    case "int": return view.getInt32(at, true);
    case "unsigned": return view.getUint32(at, true);
    case "bool": return view.getUint8(at) !== 0;
    default: return null;
  }
}

// Vertex i of a draw (its bytes in `view` from draw.at) in window pixels, y down as the canvas shows it.
function windowPoint(view, draw, i, height) {
  const at = draw.at + i * draw.stride + draw.offset;
  const x = view.getFloat32(at, true);
  const y = view.getFloat32(at + 4, true);
  const z = view.getFloat32(at + 8, true);
  const w = view.getFloat32(at + 12, true);
  const m = draw.matrix;
  const [vx, vy, vw, vh] = draw.viewport;
  const cw = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
  return [vx + (((m[0] * x + m[4] * y + m[8] * z + m[12] * w) / cw + 1) / 2) * vw,
          height - (vy + (((m[1] * x + m[5] * y + m[9] * z + m[13] * w) / cw + 1) / 2) * vh)];
}

// Distance from (x, y) to the segment from a to b.
function segmentDistance(x, y, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const length = dx * dx + dy * dy;
  const t = length > 0 ? Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / length)) : 0;
  return Math.hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Distance from (x, y) to a triangle [ax, ay, bx, by, cx, cy]: 0 inside it.
function triangleDistance(x, y, p) {
  const side = (ax, ay, bx, by) => (bx - ax) * (y - ay) - (by - ay) * (x - ax);
  const s1 = side(p[0], p[1], p[2], p[3]);
  const s2 = side(p[2], p[3], p[4], p[5]);
  const s3 = side(p[4], p[5], p[0], p[1]);
  if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return 0;
  return Math.min(segmentDistance(x, y, p[0], p[1], p[2], p[3]), segmentDistance(x, y, p[2], p[3], p[4], p[5]),
                  segmentDistance(x, y, p[4], p[5], p[0], p[1]));
}

export class PoolInspector {
  constructor(post) {
    this.post = post;
    this.open = false;
    this.particle = null;  // the picked index
    this.memory = null;
    this.pool = null;      // { address, count, recordSize, fields: [{ name, offset, type, unit, role }] }
    this.frames = [];      // the last frames kept: { frame, count, share, height, draws, vertices, picked }
    this.current = null;   // the frame being drawn, while it is kept
    this.programs = new Map();  // uniform location -> the program it belongs to
    this.matrices = new Map();  // program -> its modelViewProjection as last set (a pointer until copied)
    this.program = 0;
    this.viewport = [0, 0, 300, 300];
    this.position = { stride: 0, offset: 0 };  // attribute 0's layout in the vertex buffer
    this.upload = null;    // where the last upload's bytes are in memory
    this.hover = false;    // the pointer is over the canvas
    this.waiting = [];     // clicks waiting for a frame kept whole: { x, y, answer }
    this.poolWaiting = []; // asks for the pool as drawn, waiting for a frame that copies it: answer(slot)
    this.spare = null;     // a pool copy no longer kept, to copy into next
  }

  // The imports with the calls the inspector follows tapped; each tap hands on to the real call.
  wrap(imports) {
    const tapped = { ...imports };
    tapped.getUniformLocation = (program, name) => {
      const location = imports.getUniformLocation(program, name);
      this.programs.set(location, program);
      return location;
    };
    tapped.useProgram = (program) => {
      this.program = program;
      return imports.useProgram(program);
    };
    tapped.uniformMatrix4fv = (location, count, transpose, value) => {
      const matrix = this.current ? new Float32Array(this.memory.buffer, value, 16).slice() : value;
      this.matrices.set(this.programs.get(location), matrix);
      return imports.uniformMatrix4fv(location, count, transpose, value);
    };
    tapped.viewport = (x, y, width, height) => {
      this.viewport = [x, y, width, height];
      return imports.viewport(x, y, width, height);
    };
    tapped.vertexAttribPointer = (index, size, type, normalized, stride, offset) => {
      if (index === 0) this.position = { stride, offset };
      return imports.vertexAttribPointer(index, size, type, normalized, stride, offset);
    };
    tapped.bufferSubData = (target, offset, size, data) => {
      if (this.current) this.upload = data - offset;
      return imports.bufferSubData(target, offset, size, data);
    };
    tapped.drawArrays = (mode, first, count) => {
      if (this.current) this.keepDraw(mode, first, count);
      return imports.drawArrays(mode, first, count);
    };
    return tapped;
  }

  // A fresh instance of the program: its pool view, read once (main has run).
  attach(instance) {
    this.memory = instance.exports.memory;
    this.frames = [];
    this.current = null;
    this.spare = null;
    this.programs.clear();
    this.matrices.clear();
    this.pool = null;
    this.problem = null;
    this.unheard = false;
    try {
      const where = instance.exports.runtime_pool?.();
      ({ pool: this.pool, problem: this.problem } = readDescription(this.memory, where));
    } catch (error) {
      this.problem = `reading it failed (${error})`;
    }
    this.post({ type: "inspect", pool: this.describe(), ...(this.problem && { poolProblem: this.problem }) });
  }

  describe() {
    return this.pool && { count: this.pool.count, recordSize: this.pool.recordSize, fields: this.pool.fields };
  }

  // Record `index` as the memory holds it now, or as `copy` (a copy of the pool's bytes) does.
  record(index, copy = null) {
    const view = copy ? new DataView(copy.buffer, copy.byteOffset, copy.byteLength) : new DataView(this.memory.buffer);
    const at = (copy ? 0 : this.pool.address) + index * this.pool.recordSize;
    return this.pool.fields.map((field) => readValue(view, at + field.offset, field.type));
  }

  // The pool's bytes as the memory holds them now, copied.
  copyPool() {
    const length = this.pool.count * this.pool.recordSize;
    const copy = this.spare?.length === length ? this.spare : new Uint8Array(length);
    this.spare = null;
    copy.set(new Uint8Array(this.memory.buffer, this.pool.address, length));
    return copy;
  }

  // A frame begins: kept when the inspector is open and the frame can still be seen (`keep`);
  // `live`: drawn by the display loop, not stepped or sought; `height`: the canvas's, in pixels.
  frameStart(keep, live, height) {
    this.height = height;
    if (!(this.open && keep && this.pool)) {
      this.current = null;
      return;
    }
    const share = this.frames.at(-1)?.share ?? 0;
    const whole = !live || this.hover || this.waiting.length > 0 || !share;
    const slot = this.frames.length >= TRAIL_FRAMES ? this.frames.shift() : { vertices: new Uint8Array(0) };
    // What the frame is drawn with: the memory before its display.
    const index = this.particle !== null && this.particle < this.pool.count ? this.particle : null;
    const before = whole || this.poolWaiting.length > 0 ? this.copyPool() : null;
    const pickedBefore = index === null ? null : this.record(index);
    this.current = { slot, whole, share, draws: [], vertexBytes: 0, vertexCount: 0, sum: [0, 0], seen: 0,
                     before, index, pickedBefore };
    // The matrices set before this frame still hold: copy them now, while the memory holds them.
    for (const [program, matrix] of this.matrices) {
      if (typeof matrix === "number") this.matrices.set(program, new Float32Array(this.memory.buffer, matrix, 16).slice());
    }
  }

  keepDraw(mode, first, count) {
    const { stride, offset } = this.position;
    const kind = PRIMITIVE_VERTICES[mode];
    if (this.upload === null || !stride || !kind) return;
    const current = this.current;
    const matrix = this.matrices.get(this.program);
    const draw = { at: this.upload + first * stride, count, stride, offset, kind,
                   matrix: matrix instanceof Float32Array ? matrix : IDENTITY, viewport: this.viewport.slice() };
    const from = current.vertexCount;
    current.vertexCount += count;
    if (!current.whole) {
      this.keepPicked(draw, from);
      return;
    }
    const slot = current.slot;
    const bytes = count * stride;
    const needed = current.vertexBytes + bytes;
    if (slot.vertices.length < needed) {
      const grown = new Uint8Array(Math.max(needed, slot.vertices.length * 2));
      grown.set(slot.vertices.subarray(0, current.vertexBytes));
      slot.vertices = grown;
    }
    slot.vertices.set(new Uint8Array(this.memory.buffer, draw.at, bytes), current.vertexBytes);
    draw.at = current.vertexBytes;
    current.draws.push(draw);
    current.vertexBytes = needed;
  }

  // A live frame not kept whole: the picked particle's vertices in this draw, summed in window
  // pixels. Its share is the frame before's, checked when the frame ends.
  keepPicked(draw, from) {
    const current = this.current;
    const index = this.particle;
    if (index === null || !current.share) return;
    const start = Math.max(index * current.share - from, 0);
    const end = Math.min((index + 1) * current.share - from, draw.count);
    if (start >= end) return;
    const view = new DataView(this.memory.buffer);
    for (let i = start; i < end; ++i) {
      const [x, y] = windowPoint(view, draw, i, this.height);
      current.sum[0] += x;
      current.sum[1] += y;
      current.seen += 1;
    }
  }

  // The frame is drawn: keep it, with the picked particle's record as the frame was drawn with it
  // and as the frame's step left it, and answer the clicks and asks that waited for it.
  frameDrawn(frame, height) {
    const current = this.current;
    this.current = null;
    if (!current) return;
    const count = this.pool.count;
    const share = current.vertexCount > 0 && current.vertexCount % count === 0 ? current.vertexCount / count : 0;
    const slot = Object.assign(current.slot, { frame, count, share, height, draws: current.whole ? current.draws : null,
                                               picked: null, before: current.before });
    const index = this.particle;
    if (index !== null && index < count) {
      let point = null;
      if (current.whole) point = this.placeIn(slot, index);
      else if (share && share === current.share && current.seen === share) point = [current.sum[0] / share, current.sum[1] / share];
      const before = current.index === index ? current.pickedBefore : slot.before && this.record(index, slot.before);
      slot.picked = { index, values: this.record(index), before, point };
    }
    this.frames.push(slot);
    // The pool as drawn is kept for this frame and the one before.
    const old = this.frames.at(-3);
    if (old?.before) {
      this.spare = old.before;
      old.before = null;
    }
    if (slot.before) for (const answer of this.poolWaiting.splice(0)) answer(slot);
    this.unreported = true;
    if (current.whole) {
      for (const click of this.waiting.splice(0)) click.answer(this.pickIn(slot, click.x, click.y));
    }
  }

  // Where particle `index` was drawn in a frame kept whole: the middle of its vertices, or null.
  placeIn(slot, index) {
    if (!slot.draws || !slot.share) return null;
    const view = new DataView(slot.vertices.buffer);
    let v = 0;
    let sx = 0;
    let sy = 0;
    for (const draw of slot.draws) {
      const start = Math.max(index * slot.share - v, 0);
      const end = Math.min((index + 1) * slot.share - v, draw.count);
      for (let i = start; i < end; ++i) {
        const [x, y] = windowPoint(view, draw, i, slot.height);
        sx += x;
        sy += y;
      }
      v += draw.count;
    }
    return [sx / slot.share, sy / slot.share];
  }

  // The particle drawn nearest (x, y) in a frame kept whole; ties go to the lowest index.
  pickIn(slot, x, y) {
    if (!slot.share) return { index: null, why: "This frame's drawing does not split evenly among the particles." };
    const view = new DataView(slot.vertices.buffer);
    const total = slot.count * slot.share;
    const positions = new Float32Array(total * 2);
    const kinds = new Uint8Array(total);
    let v = 0;
    for (const draw of slot.draws) {
      for (let i = 0; i < draw.count; ++i, ++v) {
        const [px, py] = windowPoint(view, draw, i, slot.height);
        positions[2 * v] = px;
        positions[2 * v + 1] = py;
        kinds[v] = draw.kind;
      }
    }
    let best = null;
    let bestDistance = Infinity;
    for (let i = 0; i < slot.count; ++i) {
      let distance = Infinity;
      const end = (i + 1) * slot.share;
      for (let k = i * slot.share; k < end;) {
        // A primitive wholly within the particle's share; a vertex of one it shares with the next counts alone.
        const kind = k + kinds[k] > end ? 1 : kinds[k];
        const p = positions.subarray(2 * k, 2 * (k + kind));
        if (kind === 1) distance = Math.min(distance, Math.hypot(x - p[0], y - p[1]));
        else if (kind === 2) distance = Math.min(distance, segmentDistance(x, y, p[0], p[1], p[2], p[3]));
        else distance = Math.min(distance, triangleDistance(x, y, p));
        k += kind;
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return { index: best, distance: bestDistance };
  }

  // No frame to pick from will come (none drawn yet, or the program has ended).
  noFrame() {
    for (const click of this.waiting.splice(0)) click.answer({ index: null, why: "No frame has been drawn to pick from." });
    for (const answer of this.poolWaiting.splice(0)) answer(null);
  }

  // Once per display refresh (and after a step or a seek): the page hears of the picked particle.
  refreshed() {
    if (!this.unreported) return;
    this.unreported = false;
    this.report();
  }

  // The picked particle: its record as the last frame was drawn with it (`drawn`, null when this
  // frame did not keep it) and after its step (`values`), the same of the frame before, and where it
  // was drawn in the kept frames, as typed arrays (x, y pairs; the frames; 1 where the particle
  // drawn is a relaunched one).
  report() {
    if (this.unheard) {
      this.unreported = true;
      return;
    }
    this.unheard = true;
    const index = this.particle;
    const last = this.frames.at(-1);
    if (index === null || !last || index >= last.count) {
      this.post({ type: "inspect", frame: last?.frame ?? null, particle: null });
      return;
    }
    const beforeOf = (slot) => (slot.before ? this.record(index, slot.before) : null);
    if (last.picked?.index !== index) {
      last.picked = { index, values: this.record(index), before: beforeOf(last), point: this.placeIn(last, index) };
    }
    const clock = this.pool.fields.findIndex((field) => field.role === LAUNCH_CLOCK);
    const kept = this.frames.filter((slot) => slot.count === last.count);
    const points = new Float32Array(kept.length * 2);
    const frames = new Int32Array(kept.length);
    const relaunched = new Uint8Array(kept.length);
    let n = 0;
    let before = null;
    for (const slot of kept) {
      // A frame kept before this pick knows where the particle was drawn only if it was kept whole.
      if (slot.picked?.index !== index) slot.picked = { index, values: null, before: beforeOf(slot), point: this.placeIn(slot, index) };
      const { before: drawn, point } = slot.picked;
      if (point) {
        // The clock of the record drawn went back: this frame draws the particle relaunched.
        points[2 * n] = point[0];
        points[2 * n + 1] = point[1];
        frames[n] = slot.frame;
        relaunched[n] = clock >= 0 && before && drawn && drawn[clock] < before[clock] ? 1 : 0;
        n += 1;
      }
      before = drawn;
    }
    const previous = kept.length > 1 ? kept.at(-2).picked : null;
    this.post({
      type: "inspect", frame: last.frame, particle: index, values: last.picked.values, drawn: last.picked.before,
      previous: previous?.values ?? null, previousDrawn: previous?.before ?? null,
      previousFrame: previous ? kept.at(-2).frame : null,
      trail: { points: points.subarray(0, 2 * n), frames: frames.subarray(0, n), relaunched: relaunched.subarray(0, n) },
    });
  }

  // The page's requests: open or close, pick by index or by a place on the canvas, the pointer over
  // the canvas, the whole pool. `reply` answers a request that waits (a click on a live canvas).
  // Returns the answer, or "later" when `reply` will give it; `redraw()` draws the paused frame again.
  handle(message, reply, redraw) {
    switch (message.op) {
      case "open":
        this.open = Boolean(message.open);
        if (!this.open) {
          this.frames = [];
          for (const answer of this.poolWaiting.splice(0)) answer(null);
        }
        if (message.particle !== undefined) this.particle = message.particle;
        this.report();
        return null;
      case "choose": {
        this.particle = message.particle;
        // A paused frame that kept no copy of the pool is drawn again to read the values drawn.
        const last = this.frames.at(-1);
        if (last && !last.before && last.picked?.index !== this.particle) redraw();
        this.report();
        return null;
      }
      // The page has taken in the last report: the next may go (one at a time, the latest state).
      case "heard":
        this.unheard = false;
        if (this.unreported) this.refreshed();
        return null;
      case "hover":
        this.hover = Boolean(message.over);
        return null;
      case "pick": {
        const answer = (picked) => {
          if (picked.index !== null) {
            this.particle = picked.index;
            this.report();
          }
          reply(picked);
        };
        const last = this.frames.at(-1);
        if (last?.draws) {
          answer(this.pickIn(last, message.x, message.y));
        } else {
          // The frame shown was not kept whole: the next one drawn is (or, paused, this one again).
          this.waiting.push({ x: message.x, y: message.y, answer });
          redraw();
        }
        return "later";
      }
      // The pool after the frame's step (as the memory holds it now), or with `of: "drawn"` as the
      // last frame kept was drawn with it (once a frame has copied it; records null if none will).
      case "pool": {
        if (!this.pool) return { pool: null, records: null, ...(this.problem && { problem: this.problem }) };
        if (message.of !== "drawn") {
          const bytes = new Uint8Array(this.memory.buffer, this.pool.address, this.pool.count * this.pool.recordSize).slice();
          return { pool: this.describe(), records: bytes.buffer, of: "after" };
        }
        const answer = (slot) => reply(slot
          ? { pool: this.describe(), records: slot.before.slice().buffer, frame: slot.frame, of: "drawn" }
          : { pool: this.describe(), records: null, of: "drawn" });
        const last = this.frames.at(-1);
        if (last?.before) answer(last);
        else if (!this.open) answer(null);
        else {
          this.poolWaiting.push(answer);
          redraw();
        }
        return "later";
      }
      default:
        return null;
    }
  }
}
