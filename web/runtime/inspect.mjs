// The worker's side of the page's inspector: the program's pool read from the module's memory with
// the description the program was built with, and where each particle was drawn in the last frames.
//
// The pool view comes from the module's export runtime_pool (web/runtime/inspect.cpp): the pool's
// address, its length, the record's size and its table of fields, as the program was compiled, so
// an edited record is read as it is. Where a particle is drawn comes from the layer's draws as they
// reach WebGL: while the inspector is open, each draw's vertices and the matrix and viewport it was
// drawn with are kept for the last TRAIL_FRAMES frames, with a copy of the pool at each. A frame's
// draws hold every particle's vertices in index order, the same number each, so particle i's are
// the i-th share. Closed, the inspector keeps nothing and each tapped call costs one test.
export const TRAIL_FRAMES = 60;  // frames of a picked particle's past kept and drawn

const FIELD_TYPES = { 1: "float", 2: "double", 3: "int", 4: "unsigned", 5: "bool" };
const RECORD_FIELD_BYTES = 20;  // name, offset, type, unit, role: five 32-bit words
const LAUNCH_CLOCK = 1;         // a field's role: it restarts at every launch
const PRIMITIVE_VERTICES = { 0: 1, 1: 2, 4: 3 };  // WebGL's POINTS, LINES, TRIANGLES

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

// Distance from (x, y) to the segment from a to b.
function segmentDistance(x, y, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const length = dx * dx + dy * dy;
  const t = length > 0 ? Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / length)) : 0;
  return Math.hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Distance from (x, y) to a triangle: 0 inside it.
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
    this.frames = [];      // the last frames kept: { frame, draws, vertices (bytes), records (bytes) }
    this.current = null;   // the frame being drawn, while it is kept
    this.programs = new Map();   // uniform location -> the program it belongs to
    this.matrices = new Map();   // program -> its modelViewProjection, as last set
    this.program = 0;
    this.viewport = [0, 0, 300, 300];
    this.position = { stride: 0, offset: 0 };  // attribute 0's layout in the vertex buffer
    this.upload = null;    // the bytes of the last upload: { pointer, size }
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
      if (this.current) this.matrices.set(this.programs.get(location), new Float32Array(this.memory.buffer, value, 16).slice());
      else this.matrices.set(this.programs.get(location), value);  // a pointer, read when a frame is kept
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
      if (this.current) this.upload = { pointer: data - offset, size: offset + size };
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
    this.programs.clear();
    this.matrices.clear();
    this.pool = null;
    const where = instance.exports.runtime_pool?.();
    if (where) {
      const view = new DataView(this.memory.buffer);
      const word = (at) => view.getUint32(at, true);
      const pool = { address: word(where), count: word(where + 4), recordSize: word(where + 8), fields: [] };
      const fieldsAt = word(where + 12);
      const fieldCount = word(where + 16);
      for (let i = 0; i < fieldCount && pool.address; ++i) {
        const at = fieldsAt + i * RECORD_FIELD_BYTES;
        pool.fields.push({
          name: this.cString(word(at)), offset: word(at + 4), type: FIELD_TYPES[word(at + 8)] ?? "?",
          unit: this.cString(word(at + 12)), role: word(at + 16),
        });
      }
      if (pool.address) this.pool = pool;
    }
    this.post({ type: "inspect", pool: this.describe() });
  }

  describe() {
    return this.pool && { count: this.pool.count, recordSize: this.pool.recordSize, fields: this.pool.fields };
  }

  cString(pointer) {
    if (!pointer) return "";
    const bytes = new Uint8Array(this.memory.buffer);
    let end = pointer;
    while (bytes[end] !== 0) end++;
    return new TextDecoder().decode(bytes.subarray(pointer, end));
  }

  // A frame begins: kept when the inspector is open and the frame is among the last shown.
  frameStart(keep) {
    this.current = this.open && keep && this.pool ? { draws: [], vertexBytes: 0, slot: this.spareSlot() } : null;
    if (!this.current) return;
    // The matrices set before this frame still hold; copy them now, while the memory holds them.
    for (const [program, matrix] of this.matrices) {
      if (typeof matrix === "number") this.matrices.set(program, new Float32Array(this.memory.buffer, matrix, 16).slice());
    }
  }

  // The oldest frame's buffers, reused once TRAIL_FRAMES are kept.
  spareSlot() {
    return this.frames.length >= TRAIL_FRAMES ? this.frames.shift() : { vertices: new Uint8Array(0), records: null };
  }

  keepDraw(mode, first, count) {
    const { stride, offset } = this.position;
    const kind = PRIMITIVE_VERTICES[mode];
    if (!this.upload || !stride || !kind) return;
    const slot = this.current.slot;
    const bytes = count * stride;
    const needed = this.current.vertexBytes + bytes;
    if (slot.vertices.length < needed) {
      const grown = new Uint8Array(Math.max(needed, slot.vertices.length * 2));
      grown.set(slot.vertices.subarray(0, this.current.vertexBytes));
      slot.vertices = grown;
    }
    const start = this.upload.pointer + first * stride;
    slot.vertices.set(new Uint8Array(this.memory.buffer, start, bytes), this.current.vertexBytes);
    const matrix = this.matrices.get(this.program);
    this.current.draws.push({
      at: this.current.vertexBytes, count, stride, offset, kind,
      matrix: matrix instanceof Float32Array ? matrix : new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]),
      viewport: this.viewport.slice(),
    });
    this.current.vertexBytes = needed;
  }

  // The frame is drawn: keep it with a copy of the pool, and tell the page about the picked particle.
  frameDrawn(frame, height) {
    const current = this.current;
    this.current = null;
    if (!current) return;
    const slot = current.slot;
    const poolBytes = this.pool.count * this.pool.recordSize;
    if (!slot.records || slot.records.length !== poolBytes) slot.records = new Uint8Array(poolBytes);
    slot.records.set(new Uint8Array(this.memory.buffer, this.pool.address, poolBytes));
    Object.assign(slot, { frame, draws: current.draws, height, count: this.pool.count });
    this.frames.push(slot);
    this.report();
  }

  // Every vertex of a kept frame in window pixels (y down, as the canvas shows it), and each
  // vertex's primitive: [x0, y0, x1, y1, ...] and the draws' kinds.
  windowPositions(slot) {
    const total = slot.draws.reduce((sum, draw) => sum + draw.count, 0);
    const positions = new Float32Array(total * 2);
    const view = new DataView(slot.vertices.buffer);
    let v = 0;
    for (const draw of slot.draws) {
      const m = draw.matrix;
      const [vx, vy, vw, vh] = draw.viewport;
      for (let i = 0; i < draw.count; ++i, ++v) {
        const at = draw.at + i * draw.stride + draw.offset;
        const x = view.getFloat32(at, true);
        const y = view.getFloat32(at + 4, true);
        const z = view.getFloat32(at + 8, true);
        const w = view.getFloat32(at + 12, true);
        const cx = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
        const cy = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
        const cw = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
        positions[2 * v] = vx + ((cx / cw + 1) / 2) * vw;
        positions[2 * v + 1] = slot.height - (vy + ((cy / cw + 1) / 2) * vh);
      }
    }
    return positions;
  }

  // Which vertices are particle i's in a kept frame: the i-th of `count` equal shares.
  share(slot) {
    const total = slot.draws.reduce((sum, draw) => sum + draw.count, 0);
    return total > 0 && total % slot.count === 0 ? total / slot.count : 0;
  }

  // The particle drawn nearest (x, y) in the last kept frame; ties go to the lowest index.
  pick(x, y) {
    const slot = this.frames.at(-1);
    if (!slot) return { index: null, why: "No frame has been drawn with the inspector open yet." };
    const share = this.share(slot);
    if (!share) return { index: null, why: "This frame's drawing does not split evenly among the particles." };
    const positions = this.windowPositions(slot);
    // Each vertex's primitive: the vertices it is drawn with, from the draw's kind.
    const kinds = new Uint8Array(positions.length / 2);
    let v = 0;
    for (const draw of slot.draws) kinds.fill(draw.kind, v, (v += draw.count));
    let best = null;
    let bestDistance = Infinity;
    for (let i = 0; i < slot.count; ++i) {
      let distance = Infinity;
      const end = (i + 1) * share;
      for (let k = i * share; k < end;) {
        const kind = kinds[k];
        const p = positions.subarray(2 * k, 2 * (k + kind));
        if (kind === 1 || k + kind > end) distance = Math.min(distance, Math.hypot(x - p[0], y - p[1]));
        else if (kind === 2) distance = Math.min(distance, segmentDistance(x, y, p[0], p[1], p[2], p[3]));
        else distance = Math.min(distance, triangleDistance(x, y, p));
        k += kind === 1 || k + kind > end ? 1 : kind;
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return { index: best, distance: bestDistance };
  }

  record(slot, index) {
    const view = new DataView(slot.records.buffer);
    const at = index * this.pool.recordSize;
    return this.pool.fields.map((field) => readValue(view, at + field.offset, field.type));
  }

  // The picked particle now: its record, the one before, and where it was drawn in the kept frames
  // (the middle of its vertices), with the frames where it was relaunched.
  report() {
    const index = this.particle;
    const last = this.frames.at(-1);
    if (index === null || !last || index >= last.count) {
      this.post({ type: "inspect", frame: last?.frame ?? null, particle: null });
      return;
    }
    const clock = this.pool.fields.findIndex((field) => field.role === LAUNCH_CLOCK);
    const trail = [];
    let before = null;
    for (const slot of this.frames) {
      if (slot.count !== last.count) continue;
      const share = this.share(slot);
      const values = this.record(slot, index);
      let point = null;
      if (share) {
        const positions = this.windowPositionsOf(slot, index, share);
        let sx = 0, sy = 0;
        for (let k = 0; k < share; ++k) {
          sx += positions[2 * k];
          sy += positions[2 * k + 1];
        }
        point = { x: sx / share, y: sy / share };
      }
      const relaunched = clock >= 0 && before !== null && values[clock] < before[clock];
      if (point) trail.push({ frame: slot.frame, ...point, relaunched });
      before = values;
    }
    const previous = this.frames.length > 1 ? this.record(this.frames.at(-2), index) : null;
    this.post({
      type: "inspect", frame: last.frame, particle: index, values: this.record(last, index),
      previous, previousFrame: this.frames.length > 1 ? this.frames.at(-2).frame : null, trail,
    });
  }

  // Window positions of particle `index`'s vertices alone.
  windowPositionsOf(slot, index, share) {
    const view = new DataView(slot.vertices.buffer);
    const out = new Float32Array(share * 2);
    let v = 0;
    let k = 0;
    for (const draw of slot.draws) {
      const from = Math.max(index * share - v, 0);
      const to = Math.min((index + 1) * share - v, draw.count);
      const m = draw.matrix;
      const [vx, vy, vw, vh] = draw.viewport;
      for (let i = from; i < to; ++i, ++k) {
        const at = draw.at + i * draw.stride + draw.offset;
        const x = view.getFloat32(at, true);
        const y = view.getFloat32(at + 4, true);
        const z = view.getFloat32(at + 8, true);
        const w = view.getFloat32(at + 12, true);
        const cw = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
        out[2 * k] = vx + (((m[0] * x + m[4] * y + m[8] * z + m[12] * w) / cw + 1) / 2) * vw;
        out[2 * k + 1] = slot.height - (vy + (((m[1] * x + m[5] * y + m[9] * z + m[13] * w) / cw + 1) / 2) * vh);
      }
      v += draw.count;
    }
    return out;
  }

  // The page's requests: open or close, pick by index or by a place on the canvas, the whole pool.
  handle(message) {
    switch (message.op) {
      case "open":
        this.open = Boolean(message.open);
        if (!this.open) this.frames = [];
        if (message.particle !== undefined) this.particle = message.particle;
        this.report();
        return null;
      case "choose":
        this.particle = message.particle;
        this.report();
        return null;
      case "pick": {
        const picked = this.pick(message.x, message.y);
        if (picked.index !== null) {
          this.particle = picked.index;
          this.report();
        }
        return picked;
      }
      case "pool": {
        const slot = this.frames.at(-1);
        if (this.pool && slot) return { frame: slot.frame, pool: this.describe(), records: slot.records.slice().buffer };
        if (!this.pool) return { frame: null, pool: null, records: null };
        const bytes = new Uint8Array(this.memory.buffer, this.pool.address, this.pool.count * this.pool.recordSize).slice();
        return { frame: null, pool: this.describe(), records: bytes.buffer };
      }
      default:
        return null;
    }
  }
}
