// The worker's side of the page's draw list: a frame's draws as the layer was given them, read
// from the records web/runtime/draw_list.cpp keeps in the module's memory, and the frame drawn
// again up to one of them. Only frames drawn while paused (a step, a frame gone to) are recorded,
// and only while the list is open: a live frame costs nothing.
const DRAW_BYTES = 216;   // RecordedDraw: 12 words, alpha reference, point size, colour, two matrices, viewport
const VERTEX_BYTES = 40;  // RecordedVertex: position (4), colour (4), texture coordinate (2)
const INTS = ["mode", "first", "count", "blend", "blendSource", "blendDestination", "alphaTest", "alphaFunction",
              "depthTest", "depthFunction", "texture2D", "texture"];

function floats(view, at, count) {
  return Array.from({ length: count }, (_, i) => view.getFloat32(at + 4 * i, true));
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

export class DrawList {
  constructor(post) {
    this.post = post;
    this.open = false;
    this.shown = null;  // the draw the canvas shows the frame up to, or null for the whole frame
    this.list = null;
  }

  // Whether the frame about to be drawn is recorded.
  wants(paused, shown) {
    return this.open && paused && shown;
  }

  // Reads the recorded frame's draws and tells the page; `displayMs`: the recorded display's time.
  read(exports, memory, frame, displayMs) {
    const start = performance.now();
    const count = exports.runtime_draws_count();
    const view = new DataView(memory.buffer);
    const base = exports.runtime_draws();
    const draws = [];
    for (let i = 0; i < count; ++i) {
      const at = base + i * DRAW_BYTES;
      const draw = {};
      INTS.forEach((name, k) => {
        draw[name] = view.getInt32(at + 4 * k, true);
      });
      draw.alphaReference = view.getFloat32(at + 48, true);
      draw.pointSize = view.getFloat32(at + 52, true);
      draw.color = floats(view, at + 56, 4);
      draw.modelView = floats(view, at + 72, 16);
      draw.projection = floats(view, at + 136, 16);
      draw.viewport = [0, 1, 2, 3].map((k) => view.getInt32(at + 200 + 4 * k, true));
      draws.push(draw);
    }
    this.list = { frame, draws };
    this.shown = null;
    this.post({ type: "draws", frame, draws, ms: displayMs + performance.now() - start });
  }

  // Draw `index`'s vertices: as given, with their colours, and in window pixels (y down).
  vertices(exports, memory, index, height) {
    const draw = this.list?.draws[index];
    if (!draw) return null;
    const view = new DataView(memory.buffer);
    const base = exports.runtime_draws_vertices();
    const m = multiply(draw.projection, draw.modelView);
    const [vx, vy, vw, vh] = draw.viewport;
    const given = [];
    const window = new Float32Array(draw.count * 2);
    for (let v = 0; v < draw.count; ++v) {
      const at = base + (draw.first + v) * VERTEX_BYTES;
      const [x, y, z, w] = floats(view, at, 4);
      given.push({ position: [x, y, z, w], color: floats(view, at + 16, 4), texCoord: floats(view, at + 32, 2) });
      const cw = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
      window[2 * v] = vx + (((m[0] * x + m[4] * y + m[8] * z + m[12] * w) / cw + 1) / 2) * vw;
      window[2 * v + 1] = height - (vy + (((m[1] * x + m[5] * y + m[9] * z + m[13] * w) / cw + 1) / 2) * vh);
    }
    return { index, given, window };
  }
}
