// The worker's side of the page's draw list: a frame's draws as the layer was given them, kept in
// the worker's own memory as the recorder (web/runtime/draw_list.cpp) hands them over, and the
// frame drawn again up to one of them. Only frames drawn while paused (a step, a frame gone to) are
// recorded, and only while the list is open: a live frame costs nothing. Nothing of the list is in
// the program's memory, and nothing the program does changes with it open.
//
// The list keeps the first KEPT_DRAWS draws and KEPT_VERTICES vertices of a frame; past them it
// counts. The frame up to draw N is the frame drawn again from the worker's last snapshot before
// it, the layer's draws reaching WebGL until draw N's last vertex and no further: the program runs
// as it did, only what reaches the canvas stops.
export const KEPT_DRAWS = 50_000;
export const KEPT_VERTICES = 200_000;
const STATE_WORDS = 53;    // DrawState: 11 words, alpha reference, point size, colour, two matrices, viewport
const VERTEX_FLOATS = 10;  // position (4), colour (4), texture coordinate (2)
const INTS = ["mode", "waiting", "blend", "blendSource", "blendDestination", "alphaTest", "alphaFunction",
              "depthTest", "depthFunction", "texture2D", "texture"];

// Draw `index` of a list's states (an Int32Array of STATE_WORDS a draw) as an object.
export function readDraw(states, index) {
  const floats = new Float32Array(states.buffer, states.byteOffset, states.length);
  const at = index * STATE_WORDS;
  const draw = {};
  INTS.forEach((name, k) => {
    draw[name] = states[at + k];
  });
  draw.alphaReference = floats[at + 11];
  draw.pointSize = floats[at + 12];
  draw.color = Array.from(floats.subarray(at + 13, at + 17));
  draw.modelView = Array.from(floats.subarray(at + 17, at + 33));
  draw.projection = Array.from(floats.subarray(at + 33, at + 49));
  draw.viewport = Array.from(states.subarray(at + 49, at + 53));
  return draw;
}

// Column-major 4 x 4 product a * b.
function multiply(a, b) {
  const out = new Array(16).fill(0);
  for (let column = 0; column < 4; ++column) {
    for (let row = 0; row < 4; ++row) {
      for (let k = 0; k < 4; ++k) out[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    }
  }
  return out;
}

// `array` (a typed array) with room for `needed` items, its first `kept` carried over.
function roomFor(array, needed, kept) {
  if (array.length >= needed) return array;
  const grown = new array.constructor(Math.max(needed, array.length * 2));
  grown.set(array.subarray(0, kept));
  return grown;
}

export class DrawList {
  constructor(post) {
    this.post = post;
    this.open = false;
    this.shown = null;   // the draw the canvas shows the frame up to, or null for the whole frame
    this.list = null;    // the last frame listed: { frame, count, vertexCount, states, firsts, counts, vertices }
    this.showing = null; // a frame being drawn again up to a draw: { index, id, waiting (null until it begins) }
    this.recording = false;
    this.count = 0;        // draws and vertices of the frame being recorded, kept or not
    this.vertexCount = 0;
    this.states = new Int32Array(0);
    this.firsts = new Int32Array(0);
    this.counts = new Int32Array(0);
    this.vertices = new Float32Array(0);
    this.words = new Int32Array(0);  // over the program's memory, made again when it grows
  }

  // The imports the recorder calls ("draws"); `memory()`: the program's memory.
  imports(memory) {
    return {
      begin: (pointer) => {
        if (!this.recording) return;
        const index = this.count++;
        if (this.words.buffer !== memory().buffer) this.words = new Int32Array(memory().buffer);
        const waiting = this.words[(pointer >> 2) + 1];
        if (this.showing && index === this.showing.index + 1) this.showing.waiting = waiting;
        if (index >= KEPT_DRAWS) return;
        this.states = roomFor(this.states, (index + 1) * STATE_WORDS, index * STATE_WORDS);
        this.firsts = roomFor(this.firsts, index + 1, index);
        this.counts = roomFor(this.counts, index + 1, index);
        this.states.set(this.words.subarray(pointer >> 2, (pointer >> 2) + STATE_WORDS), index * STATE_WORDS);
        this.firsts[index] = this.vertexCount;
        this.counts[index] = 0;
      },
      vertex: (x, y, z, w, red, green, blue, alpha, s, t) => {
        if (!this.recording || this.count === 0) return;
        const v = this.vertexCount++;
        if (this.count <= KEPT_DRAWS) this.counts[this.count - 1] += 1;
        if (v >= KEPT_VERTICES) return;
        this.vertices = roomFor(this.vertices, (v + 1) * VERTEX_FLOATS, v * VERTEX_FLOATS);
        const out = this.vertices;
        const at = v * VERTEX_FLOATS;
        out[at] = x, out[at + 1] = y, out[at + 2] = z, out[at + 3] = w;
        out[at + 4] = red, out[at + 5] = green, out[at + 6] = blue, out[at + 7] = alpha;
        out[at + 8] = s, out[at + 9] = t;
      },
    };
  }

  // The WebGL imports with what reaches the canvas cut after the draw shown: the draws the layer
  // still held at the next glBegin are drawn, and nothing after them, not even a clear.
  wrap(imports) {
    const cut = () => this.showing !== null && this.showing.waiting !== null;
    return {
      ...imports,
      clear: (mask) => cut() || imports.clear(mask),
      drawArrays: (mode, first, count) => {
        if (!cut()) return imports.drawArrays(mode, first, count);
        const drawn = Math.min(count, this.showing.waiting);
        this.showing.waiting -= drawn;
        if (drawn > 0) imports.drawArrays(mode, first, drawn);
        return undefined;
      },
    };
  }

  // A frame begins: whether it is recorded (`paused`, `shown`: the frame will be seen).
  frameStart(paused, shown) {
    this.recording = this.open && paused && shown;
    if (shown && !this.recording) this.shown = null;
    this.count = 0;
    this.vertexCount = 0;
    if (this.showing) this.showing.waiting = null;
    return this.recording;
  }

  // The recorded frame is drawn: the page hears its draws, or, drawn again up to a draw, the
  // request hears that draw's vertices. `displayMs`: the display's time, `height`: the canvas's.
  frameDrawn(frame, displayMs, height) {
    this.recording = false;
    const start = performance.now();
    const showing = this.showing;
    this.showing = null;
    const kept = Math.min(this.count, KEPT_DRAWS);
    const keptVertices = Math.min(this.vertexCount, KEPT_VERTICES);
    if (showing && this.list && this.list.frame === frame && this.list.count === this.count) {
      this.shown = showing.index;
      this.post({ type: "reply", id: showing.id, value: this.verticesOf(showing.index, height) });
      return;
    }
    this.list = {
      frame, count: this.count, vertexCount: this.vertexCount,
      states: this.states.slice(0, kept * STATE_WORDS), firsts: this.firsts.slice(0, kept),
      counts: this.counts.slice(0, kept), vertices: this.vertices.slice(0, keptVertices * VERTEX_FLOATS),
    };
    this.shown = null;
    if (showing) this.post({ type: "reply", id: showing.id, value: null });
    const { count, vertexCount, states, counts } = this.list;
    this.post({ type: "draws", frame, count, vertexCount, keptVertices, states, counts,
                ms: displayMs + performance.now() - start });
  }

  // The frame about to be drawn again is to be shown up to draw `index`; the reply `id` follows.
  show(index, id) {
    if (this.showing) this.post({ type: "reply", id: this.showing.id, value: null });  // overtaken
    this.showing = { index: Math.max(0, Math.min(index, Math.min(this.list.count, KEPT_DRAWS) - 1)), id, waiting: null };
  }

  // Draw `index`'s vertices the list keeps: as given ({ count, kept, vertices: VERTEX_FLOATS a
  // vertex }), and in window pixels (y down).
  verticesOf(index, height) {
    const list = this.list;
    const draw = readDraw(list.states, index);
    const count = list.counts[index];
    const first = list.firsts[index];
    const kept = Math.max(0, Math.min(count, KEPT_VERTICES - first));
    const vertices = list.vertices.slice(first * VERTEX_FLOATS, (first + kept) * VERTEX_FLOATS);
    const m = multiply(draw.projection, draw.modelView);
    const [vx, vy, vw, vh] = draw.viewport;
    const window = new Float32Array(kept * 2);
    for (let v = 0; v < kept; ++v) {
      const [x, y, z, w] = vertices.subarray(v * VERTEX_FLOATS, v * VERTEX_FLOATS + 4);
      const cw = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
      window[2 * v] = vx + (((m[0] * x + m[4] * y + m[8] * z + m[12] * w) / cw + 1) / 2) * vw;
      window[2 * v + 1] = height - (vy + (((m[1] * x + m[5] * y + m[9] * z + m[13] * w) / cw + 1) / 2) * vh);
    }
    return { index, count, kept, vertices, window };
  }
}
