// The draw list of a program's page: the paused frame's glBegin/glEnd pairs as the layer was given
// them, each with its mode, its vertices and the state that differs from the draw before (blend,
// alpha test, texture, depth, point size, colour). Choosing one shows the frame drawn up to and
// including it, its vertices marked over the canvas. The worker records a frame only while the
// list is open and the program paused, and keeps a bounded part of it (web/runtime/draw_list.mjs).
// The list is a virtual one: only the rows in sight are made, so a frame of any number of draws
// lists at once.
import { KEPT_DRAWS, KEPT_VERTICES, readDraw } from "../runtime/draw_list.mjs";
import { WINDOW } from "../facts.mjs";

const MODES = ["GL_POINTS", "GL_LINES", "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES", "GL_TRIANGLE_STRIP",
               "GL_TRIANGLE_FAN", "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON"];
const GL_NAMES = {
  0: "GL_ZERO", 1: "GL_ONE", 0x0302: "GL_SRC_ALPHA", 0x0303: "GL_ONE_MINUS_SRC_ALPHA", 0x0300: "GL_SRC_COLOR",
  0x0301: "GL_ONE_MINUS_SRC_COLOR", 0x0304: "GL_DST_ALPHA", 0x0305: "GL_ONE_MINUS_DST_ALPHA", 0x0306: "GL_DST_COLOR",
  0x0307: "GL_ONE_MINUS_DST_COLOR", 0x0200: "GL_NEVER", 0x0201: "GL_LESS", 0x0202: "GL_EQUAL", 0x0203: "GL_LEQUAL",
  0x0204: "GL_GREATER", 0x0205: "GL_NOTEQUAL", 0x0206: "GL_GEQUAL", 0x0207: "GL_ALWAYS",
};
const SHOWN_VERTICES = 64;  // vertices of the chosen draw listed (all it keeps are marked on the canvas)
const ROW_PX = 18;          // a row's height (study.css: .draws-list li)
const SPARE_ROWS = 8;       // rows made above and below the ones in sight
const VERTEX_FLOATS = 10;   // a kept vertex: position (4), colour (4), texture coordinate (2)
const MARK_COLOUR = "rgba(255, 80, 200, 1)";

const glName = (value) => GL_NAMES[value] ?? `0x${value.toString(16)}`;
const number = (value) => String(Number(value.toPrecision(6)));
const counted = (n, one, many) => `${n.toLocaleString("en")} ${n === 1 ? one : many}`;

// The state of a draw, as the list names it: each part a [key, text] pair.
function stateOf(draw) {
  return [
    ["blend", draw.blend ? `blend ${glName(draw.blendSource)}, ${glName(draw.blendDestination)}` : "blend off"],
    ["alpha", draw.alphaTest ? `alpha test ${glName(draw.alphaFunction)} ${number(draw.alphaReference)}` : "alpha test off"],
    ["texture", draw.texture2D ? `texture ${draw.texture}` : "texturing off"],
    ["depth", draw.depthTest ? `depth test ${glName(draw.depthFunction)}` : "depth test off"],
    ["point", `point size ${number(draw.pointSize)}`],
    ["colour", `colour (${draw.color.map(number).join(", ")})`],
  ];
}

// What differs from the draw before (the first draw: all of it).
export function stateChanges(draw, before) {
  const now = stateOf(draw);
  if (!before) return now.map(([, text]) => text);
  const then = new Map(stateOf(before));
  return now.filter(([key, text]) => then.get(key) !== text).map(([, text]) => text);
}

function element(tag, properties = {}, children = []) {
  const node = Object.assign(document.createElement(tag), properties);
  node.append(...children);
  return node;
}

export class DrawListPanel {
  constructor(study, run, stage) {
    this.study = study;
    this.run = run;
    this.instance = null;
    this.open = false;
    this.list = null;      // { frame, count, vertexCount, keptVertices, states, counts, ms } (web/runtime/draw_list.mjs)
    this.chosen = null;
    this.overlay = element("canvas", { className: "inspector-overlay", id: "draws-overlay", width: WINDOW[0], height: WINDOW[1] });
    this.overlay.setAttribute("aria-hidden", "true");
    this.overlay.hidden = true;
    stage.append(this.overlay);
    this.button = element("button", { type: "button", id: "draws-toggle", textContent: "Go through this frame draw by draw" });
    this.button.setAttribute("aria-expanded", "false");
    this.panel = element("section", { id: "draws", className: "inspector", hidden: true });
    this.panel.setAttribute("aria-label", "The frame's draws");
    this.status = element("p", { id: "draws-status", className: "inspector-status" });
    // The scrolling box holds a block of every row's height, and the rows in sight at their place in it.
    this.rows = element("ol", { className: "draws-rows" });
    this.block = element("div", { className: "draws-block" }, [this.rows]);
    this.listBox = element("div", { id: "draws-list", className: "draws-list" }, [this.block]);
    this.listBox.tabIndex = 0;
    this.listBox.addEventListener("scroll", () => this.renderRows());
    this.detail = element("div", { id: "draws-detail", className: "draws-detail" });
    this.panel.append(this.status, this.listBox, this.detail);
    const anchor = document.getElementById("inspector") ?? stage;
    anchor.after(this.button, this.panel);
    this.button.addEventListener("click", () => this.toggle(!this.open));
    this.listBox.addEventListener("click", (event) => {
      const row = event.target.closest("li[data-index]");
      if (row) this.choose(Number(row.dataset.index));
    });
    this.listBox.addEventListener("keydown", (event) => {
      if (!this.list || (event.key !== "ArrowDown" && event.key !== "ArrowUp")) return;
      event.preventDefault();
      const next = (this.chosen ?? -1) + (event.key === "ArrowDown" ? 1 : -1);
      this.choose(Math.max(0, Math.min(next, this.listed() - 1)));
    });
  }

  toggle(open) {
    this.open = open;
    this.button.setAttribute("aria-expanded", String(open));
    this.button.textContent = open ? "Close the draw list" : "Go through this frame draw by draw";
    this.panel.hidden = !open;
    this.overlay.hidden = !open;
    this.clearMarks();
    this.chosen = null;
    this.list = null;  // opened, the frame is drawn again and recorded
    if (open && !this.study.paused) this.study.pause();
    this.instance?.draws({ op: open ? "open" : "close" });
    this.show();
  }

  // The study's run has a new instance: follow it.
  update() {
    const instance = this.run.instance;
    if (instance !== this.instance) {
      this.instance = instance;
      this.list = null;
      if (instance) {
        instance.addEventListener("draws", (event) => {
          if (this.instance === instance) this.heard(event.detail);
        });
        if (this.open) instance.draws({ op: "open" });
      }
    }
    if (this.open && !this.study.paused && this.list) {
      this.list = null;
      this.show();
    }
  }

  // Draws the list has rows for.
  listed() {
    return this.list ? Math.min(this.list.count, KEPT_DRAWS) : 0;
  }

  heard(message) {
    this.list = message;
    this.chosen = null;
    this.listBox.scrollTop = 0;
    this.clearMarks();
    this.show();
  }

  show() {
    if (!this.open) return;
    if (!this.list) {
      this.status.textContent = this.study.paused ? "Drawing the frame again to record its draws…" : "Pause to go through a frame draw by draw.";
      this.block.style.height = "0px";
      this.rows.replaceChildren();
      this.detail.replaceChildren();
      return;
    }
    const { frame, count, vertexCount, keptVertices, ms } = this.list;
    const listed = this.listed();
    const more = count > listed ? ` (the first ${listed.toLocaleString("en")} listed, and ${(count - listed).toLocaleString("en")} more)` : "";
    const unkept = vertexCount > keptVertices
      ? `; ${counted(vertexCount, "vertex", "vertices")}, the first ${keptVertices.toLocaleString("en")} kept` : "";
    this.status.textContent = `Frame ${frame}: ${counted(count, "draw", "draws")}${more}${unkept}`
      + ` (listed in ${ms.toFixed(1)} ms). Choose one to see the frame drawn up to it.`;
    this.block.style.height = `${listed * ROW_PX}px`;
    this.renderRows();
  }

  // The rows in sight (and a few either side), made from the list's records.
  renderRows() {
    if (!this.list) return;
    const { states, counts } = this.list;
    const listed = this.listed();
    const height = this.listBox.clientHeight || 20 * ROW_PX;
    const first = Math.max(0, Math.floor(this.listBox.scrollTop / ROW_PX) - SPARE_ROWS);
    const last = Math.min(listed, Math.ceil((this.listBox.scrollTop + height) / ROW_PX) + SPARE_ROWS);
    const rows = [];
    let before = first > 0 ? readDraw(states, first - 1) : null;
    for (let i = first; i < last; ++i) {
      const draw = readDraw(states, i);
      const changes = stateChanges(draw, before);
      before = draw;
      const text = `${MODES[draw.mode] ?? draw.mode} · ${counted(counts[i], "vertex", "vertices")}`
        + (changes.length ? ` · ${changes.join(" · ")}` : "");
      const row = element("li", { textContent: text, title: text });
      row.dataset.index = String(i);
      if (i === this.chosen) row.classList.add("chosen");
      rows.push(row);
    }
    this.rows.start = first;
    this.rows.style.top = `${first * ROW_PX}px`;
    this.rows.replaceChildren(...rows);
  }

  // Scrolls the list so that row `index` is in sight.
  reveal(index) {
    const top = index * ROW_PX;
    const box = this.listBox;
    if (top < box.scrollTop) box.scrollTop = top;
    else if (top + ROW_PX > box.scrollTop + box.clientHeight) box.scrollTop = top + ROW_PX - box.clientHeight;
    this.renderRows();
  }

  async choose(index) {
    if (!this.instance || !this.list) return;
    index = Math.max(0, Math.min(index, this.listed() - 1));
    this.chosen = index;
    this.reveal(index);
    const list = this.list;
    const answer = await this.instance.draws({ op: "show", index });
    if (!answer || this.chosen !== index || this.list !== list) return;
    this.mark(answer.window);
    const draw = readDraw(list.states, index);
    const { vertices, count, kept } = answer;
    const shown = Array.from({ length: Math.min(kept, SHOWN_VERTICES) }, (_, v) => {
      const at = v * VERTEX_FLOATS;
      const values = (from, n) => Array.from(vertices.subarray(at + from, at + from + n), number).join(", ");
      return element("li", {
        textContent: `(${values(0, 3)}) colour (${values(4, 4)})` + (draw.texture2D ? ` texture (${values(8, 2)})` : "")
          + ` at pixel (${Math.round(answer.window[2 * v])}, ${Math.round(answer.window[2 * v + 1])})`,
      });
    });
    const notes = [];
    if (count > shown.length) notes.push(`and ${(count - shown.length).toLocaleString("en")} more`);
    if (kept < count) {
      notes.push(`(the list keeps a frame's first ${KEPT_VERTICES.toLocaleString("en")} vertices: `
        + `${kept === 0 ? "none" : `only ${kept.toLocaleString("en")}`} of this draw's are kept and marked)`);
    }
    this.detail.replaceChildren(
      element("p", { id: "draws-shown", textContent: `Frame ${list.frame} drawn up to draw ${index} of ${list.count - 1}; `
        + `its vertices are marked. Its state: ${stateChanges(draw, null).join(", ")}.` }),
      element("ol", { className: "draws-vertices", start: 0 }, shown),
      ...(notes.length ? [element("p", { textContent: notes.join(" ") })] : []));
  }

  clearMarks() {
    this.overlay.getContext("2d").clearRect(0, 0, this.overlay.width, this.overlay.height);
  }

  mark(window) {
    const canvas = this.run.canvas;
    if (canvas && (this.overlay.width !== canvas.width || this.overlay.height !== canvas.height)) {
      this.overlay.width = canvas.width;
      this.overlay.height = canvas.height;
    }
    this.clearMarks();
    const context = this.overlay.getContext("2d");
    context.strokeStyle = MARK_COLOUR;
    // One path for them all: a draw may keep 200,000 vertices, and a stroke each would keep the
    // page busy for seconds.
    context.beginPath();
    for (let v = 0; v < window.length / 2; ++v) {
      context.moveTo(window[2 * v] + 3, window[2 * v + 1]);
      context.arc(window[2 * v], window[2 * v + 1], 3, 0, 2 * Math.PI);
    }
    context.stroke();
  }
}
