// The draw list of a program's page: the paused frame's glBegin/glEnd pairs as the layer was given
// them, each with its mode, its vertices and the state that differs from the draw before (blend,
// alpha test, texture, depth, point size, colour). Choosing one shows the frame drawn up to and
// including it, its vertices marked over the canvas. The worker records a frame only while the
// list is open and the program paused (web/runtime/draw_list.mjs).
import { WINDOW } from "../facts.mjs";

const MODES = ["GL_POINTS", "GL_LINES", "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES", "GL_TRIANGLE_STRIP",
               "GL_TRIANGLE_FAN", "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON"];
const GL_NAMES = {
  0: "GL_ZERO", 1: "GL_ONE", 0x0302: "GL_SRC_ALPHA", 0x0303: "GL_ONE_MINUS_SRC_ALPHA", 0x0300: "GL_SRC_COLOR",
  0x0301: "GL_ONE_MINUS_SRC_COLOR", 0x0304: "GL_DST_ALPHA", 0x0305: "GL_ONE_MINUS_DST_ALPHA", 0x0306: "GL_DST_COLOR",
  0x0307: "GL_ONE_MINUS_DST_COLOR", 0x0200: "GL_NEVER", 0x0201: "GL_LESS", 0x0202: "GL_EQUAL", 0x0203: "GL_LEQUAL",
  0x0204: "GL_GREATER", 0x0205: "GL_NOTEQUAL", 0x0206: "GL_GEQUAL", 0x0207: "GL_ALWAYS",
};
const SHOWN_VERTICES = 64;  // vertices of the chosen draw listed (all are marked on the canvas)
const MARK_COLOUR = "rgba(255, 80, 200, 1)";

const glName = (value) => GL_NAMES[value] ?? `0x${value.toString(16)}`;
const number = (value) => String(Number(value.toPrecision(6)));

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
    this.list = null;      // { frame, draws, ms }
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
    this.listBox = element("ol", { id: "draws-list", className: "draws-list", start: 0 });
    this.listBox.tabIndex = 0;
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
      this.choose(Math.max(0, Math.min(next, this.list.draws.length - 1)));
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

  heard(message) {
    this.list = message;
    this.chosen = null;
    this.clearMarks();
    this.show();
  }

  show() {
    if (!this.open) return;
    if (!this.list) {
      this.status.textContent = this.study.paused ? "Drawing the frame again to record its draws…" : "Pause to go through a frame draw by draw.";
      this.listBox.replaceChildren();
      this.detail.replaceChildren();
      return;
    }
    const { frame, draws, ms } = this.list;
    this.status.textContent = `Frame ${frame}: ${draws.length.toLocaleString("en")} draw${draws.length === 1 ? "" : "s"}`
      + ` (listed in ${ms.toFixed(1)} ms). Choose one to see the frame drawn up to it.`;
    this.listBox.replaceChildren(...draws.map((draw, i) => {
      const changes = stateChanges(draw, draws[i - 1]);
      const row = element("li", { textContent: `${MODES[draw.mode] ?? draw.mode} · ${draw.count} ${draw.count === 1 ? "vertex" : "vertices"}`
        + (changes.length ? ` · ${changes.join(" · ")}` : "") });
      row.dataset.index = String(i);
      if (i === this.chosen) row.classList.add("chosen");
      return row;
    }));
  }

  async choose(index) {
    if (!this.instance || !this.list) return;
    this.chosen = index;
    for (const row of this.listBox.children) row.classList.toggle("chosen", Number(row.dataset.index) === index);
    this.listBox.children[index]?.scrollIntoView({ block: "nearest" });
    const answer = await this.instance.draws({ op: "show", index });
    if (!answer || this.chosen !== index) return;
    this.mark(answer.window);
    const draw = this.list.draws[index];
    const shown = answer.given.slice(0, SHOWN_VERTICES).map((vertex, v) => element("li", {
      textContent: `(${vertex.position.slice(0, 3).map(number).join(", ")}) colour (${vertex.color.map(number).join(", ")})`
        + (draw.texture2D ? ` texture (${vertex.texCoord.map(number).join(", ")})` : "")
        + ` at pixel (${Math.round(answer.window[2 * v])}, ${Math.round(answer.window[2 * v + 1])})`,
    }));
    const more = answer.given.length > SHOWN_VERTICES ? [element("p", { textContent: `and ${answer.given.length - SHOWN_VERTICES} more` })] : [];
    this.detail.replaceChildren(
      element("p", { id: "draws-shown", textContent: `The frame up to draw ${index} of ${this.list.draws.length - 1}; its vertices are marked.` }),
      element("ol", { className: "draws-vertices", start: 0 }, shown), ...more);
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
    for (let v = 0; v < window.length / 2; ++v) {
      context.beginPath();
      context.arc(window[2 * v], window[2 * v + 1], 3, 0, 2 * Math.PI);
      context.stroke();
    }
  }
}
