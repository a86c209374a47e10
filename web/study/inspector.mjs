// The pool inspector of a program's page: the program's particle records read from its memory by
// the worker (web/runtime/inspect.mjs), a picked particle's record beside the canvas with its values
// of the frame before, its trail over the last frames drawn over the canvas, and a table of the
// whole pool, sortable by any field. Clicking the canvas picks the particle drawn nearest the click.
// The pick is kept in the page's address as `particle=N`.
//
// The record and the table show what the picture was drawn from: at frame K, the values frame K
// drew with (the state frame K-1's step left). One button shows them after frame K's step instead,
// the values frame K+1 will draw with; each says which it shows.
import { WINDOW } from "../facts.mjs";
import { parseParticle, showParticle, withParticle } from "./address.mjs";

const ROW_HEIGHT = 22;         // px of one row of the pool table
const TABLE_EVERY_MS = 500;    // ms between two reads of the pool for the table while running
const TRAIL_COLOUR = "rgba(120, 200, 255, 0.9)";
const RELAUNCH_COLOUR = "rgba(255, 170, 60, 1)";

// What to watch for in each family's records, on the family's first page.
const FAMILY_NOTES = {
  particles01: "Each record keeps where and how fast its particle was launched, not where it is: the position is "
    + "worked out every frame from flightTime, which grows by 0.05 a frame. Watch brightness fall by 0.05 a frame "
    + "below 0 and on; the relaunch comes when the position drops below y = -50, and flightTime goes back to 0.",
  particles03: "The flat fountain's records are the ballistic ones. Only brightness and flightTime change from frame "
    + "to frame; the launch fields change only at a relaunch, which the trail marks where the particle came "
    + "back to the arc.",
  particles05: "Neighbouring records are joined: particle 2k and 2k+1 make one line. Pick one and the one after it: "
    + "their flightTime differs, so the pair stretches as the two fly apart, until either is relaunched.",
  particles08: "The cone fountain lifts each point along z by its distance from the z axis, so the record's launch "
    + "fields set the cone. brightness falls by 0.01 cos²(flightTime) a frame: watch it slow and speed up as "
    + "flightTime goes round.",
  particles12: "Every streak is launched together: flightTime is the same in every record and all of them are "
    + "relaunched at once every 50 frames. Sort the table by brightness or by launchX to see that only the "
    + "launch angle tells the records apart.",
  particles15: "The timed streaks move by measured time: flightTime grows by the frame's milliseconds over 920, so it "
    + "does not grow evenly when frames come unevenly. accelerationZ rushes each streak towards the viewer.",
  particles18: "The quad jet's records each give a bar from the origin: brightness falls every frame by the height and "
    + "the flight time, and sets the quad's size. Some fields never change what is drawn: acceleration stays 0, and "
    + "launchZ and velocityZ are set at launch and never read. A relaunch sets flightTime back to 0.",
};

// `value` as short as it can be written and still read back as the same float (or double).
export function formatValue(value, type) {
  if (typeof value === "boolean") return String(value);
  if (type !== "float") return String(value);
  if (!Number.isFinite(value)) return String(value);
  for (let digits = 1; digits <= 9; ++digits) {
    const text = value.toPrecision(digits);
    if (Math.fround(Number(text)) === value) return String(Number(text));
  }
  return String(value);
}

function element(tag, properties = {}, children = []) {
  const node = Object.assign(document.createElement(tag), properties);
  node.append(...children);
  return node;
}

export class Inspector {
  constructor(study, run, programName) {
    this.study = study;
    this.run = run;
    this.programName = programName;
    this.instance = null;
    this.open = false;
    this.particle = parseParticle(location.search);
    this.pool = null;        // { count, recordSize, fields }
    this.latest = null;      // the worker's last word on the picked particle
    this.showPrevious = false;
    this.showAfter = false;  // the values after the frame's step, not those it was drawn with
    this.table = null;       // { records: DataView, frame, order: indices, sortField, descending }
    this.tableAskedAt = 0;
    this.build();
    if (this.particle !== null) this.toggle(true);
  }

  build() {
    const demo = this.run.slot.closest("section") ?? document.body;
    this.stage = element("div", { className: "inspector-stage" });
    this.run.slot.replaceWith(this.stage);
    this.overlay = element("canvas", { className: "inspector-overlay", width: WINDOW[0], height: WINDOW[1] });
    this.overlay.setAttribute("aria-hidden", "true");
    this.stage.append(this.run.slot, this.overlay);
    this.button = element("button", { type: "button", id: "inspector-toggle", textContent: "Inspect particles" });
    this.button.setAttribute("aria-expanded", "false");
    this.panel = element("section", { id: "inspector", className: "inspector", hidden: true });
    this.panel.setAttribute("aria-label", "Particle inspector");
    const note = FAMILY_NOTES[this.programName];
    this.help = element("p", { className: "inspector-help", textContent:
      "Click a particle on the canvas, or a row of the table, to follow its record from frame to frame." });
    this.note = note ? element("p", { className: "inspector-note", id: "inspector-note", textContent: note }) : null;
    this.status = element("p", { id: "inspector-status", className: "inspector-status" });
    this.previousButton = element("button", { type: "button", id: "inspector-previous", textContent: "Show the frame before" });
    this.previousButton.setAttribute("aria-pressed", "false");
    this.afterButton = element("button", { type: "button", id: "inspector-after", textContent: "Show after the frame's step" });
    this.afterButton.setAttribute("aria-pressed", "false");
    this.trailNote = element("p", { id: "inspector-trail", className: "inspector-trail", hidden: true });
    this.poolLabel = element("p", { id: "inspector-pool-label", className: "inspector-pool-label" });
    this.recordTable = element("table", { id: "inspector-record", className: "inspector-record" });
    this.tableButton = element("button", { type: "button", id: "inspector-pool-toggle", textContent: "Show the whole pool" });
    this.tableButton.setAttribute("aria-expanded", "false");
    this.poolBox = element("div", { id: "inspector-pool", className: "inspector-pool", hidden: true }, [this.poolLabel]);
    this.panel.append(...[this.help, this.note, this.status, this.recordTable, this.trailNote, this.afterButton,
      this.previousButton, this.tableButton, this.poolBox].filter(Boolean));
    const controls = demo.querySelector("#study-message") ?? this.stage;
    controls.after(this.button, this.panel);

    this.button.addEventListener("click", () => this.toggle(!this.open));
    this.previousButton.addEventListener("click", () => {
      this.showPrevious = !this.showPrevious;
      this.previousButton.setAttribute("aria-pressed", String(this.showPrevious));
      this.showRecord();
    });
    this.afterButton.addEventListener("click", () => {
      this.showAfter = !this.showAfter;
      this.afterButton.setAttribute("aria-pressed", String(this.showAfter));
      this.afterButton.textContent = this.showAfter ? "Show what the frame was drawn with" : "Show after the frame's step";
      this.showRecord();
      if (!this.poolBox.hidden) this.refreshTable(true);
    });
    this.tableButton.addEventListener("click", () => this.toggleTable(this.poolBox.hidden));
    this.run.slot.addEventListener("click", (event) => this.clicked(event));
    // Over the canvas, the worker keeps every frame whole, so a click picks from the frame it fell on.
    for (const [type, over] of [["pointerenter", true], ["pointerleave", false]]) {
      this.run.slot.addEventListener(type, () => this.open && this.instance?.inspect({ op: "hover", over }));
    }
  }

  toggle(open) {
    this.open = open;
    this.button.setAttribute("aria-expanded", String(open));
    this.button.textContent = open ? "Close the inspector" : "Inspect particles";
    this.panel.hidden = !open;
    this.overlay.hidden = !open;
    this.stage.classList.toggle("inspecting", open);
    this.instance?.inspect({ op: "open", open, particle: this.particle });
    if (!open) this.clearOverlay();
    this.showRecord();
  }

  // The study's run has a new instance (a start or a restart): follow it.
  update() {
    const instance = this.run.instance;
    if (instance === this.instance) {
      if (this.table && !this.poolBox.hidden) this.refreshTable();
      return;
    }
    this.instance = instance;
    this.latest = null;
    if (!instance) return;
    // The pool's description, told before this page listened, is heard first.
    instance.on("inspect", (detail) => {
      if (this.instance === instance) this.heard(detail);
      // Taken in: the worker may send the next report.
      if (detail.particle !== undefined) instance.inspect({ op: "heard" });
    });
    if (this.open) instance.inspect({ op: "open", open: true, particle: this.particle });
  }

  heard(message) {
    if (message.pool !== undefined) {
      this.pool = message.pool;
      if (message.poolProblem) this.status.textContent = `The inspector cannot read this program's pool: ${message.poolProblem}. The program runs on.`;
      else if (!this.pool) this.status.textContent = "This program names no pool for the inspector (describePool in its Demo).";
    }
    if (message.particle !== undefined) {
      this.latest = message.particle === null ? null : message;
      this.showRecord();
      this.drawTrail();
    }
  }

  async clicked(event) {
    if (!this.open || !this.instance) return;
    const canvas = this.run.canvas;
    const box = canvas.getBoundingClientRect();
    const x = ((event.clientX - box.left) * canvas.width) / box.width;
    const y = ((event.clientY - box.top) * canvas.height) / box.height;
    const picked = await this.instance.inspect({ op: "pick", x, y });
    if (picked.index === null) {
      this.status.textContent = picked.why;
      return;
    }
    this.choose(picked.index, false);
  }

  // Picks particle `index` (from the table, or told the worker already by a click).
  choose(index, tell = true) {
    this.particle = index;
    if (tell) this.instance?.inspect({ op: "choose", particle: index });
    showParticle(index);
    this.markRow();
  }

  // A frame link of this page, keeping the pick.
  withPick(link) {
    return withParticle(link, this.particle);
  }

  showRecord() {
    const latest = this.latest;
    if (!this.open) return;
    if (!this.pool) {
      this.recordTable.replaceChildren();
      return;
    }
    const values = latest && (this.showAfter ? latest.values : latest.drawn);
    if (!values) {
      this.status.textContent = latest ? `Particle ${latest.particle}: reading the values of frame ${latest.frame}…`
        : this.particle !== null && this.particle >= this.pool.count
          ? `particle=${this.particle} is past the pool's ${this.pool.count} records.`
          : `${this.pool.count.toLocaleString("en")} records of ${this.pool.recordSize} bytes. No particle picked yet.`;
      this.recordTable.replaceChildren();
      return;
    }
    const previous = this.showPrevious ? (this.showAfter ? latest.previous : latest.previousDrawn) : null;
    const frame = latest.frame;
    this.status.textContent = (this.showAfter
      ? `Particle ${latest.particle} after frame ${frame}'s step: the values frame ${frame + 1} draws with`
      : `Particle ${latest.particle} at frame ${frame}: the values frame ${frame} was drawn with`)
      + (previous ? `, beside frame ${latest.previousFrame}'s` : "");
    const head = element("tr", {}, [element("th", { textContent: "field" }),
      element("th", { textContent: this.showAfter ? `after frame ${frame}'s step` : `frame ${frame} drew` }),
      ...(previous ? [element("th", { textContent: "frame before" })] : []),
      element("th", { textContent: "unit" })]);
    const rows = this.pool.fields.map((field, i) => {
      const value = formatValue(values[i], field.type);
      const cells = [element("th", { scope: "row", textContent: field.name, title: field.type }),
        element("td", { className: "value", textContent: value })];
      if (previous) {
        const before = formatValue(previous[i], field.type);
        cells.push(element("td", { className: before === value ? "value" : "value changed", textContent: before }));
      }
      cells.push(element("td", { className: "unit", textContent: field.unit }));
      const row = element("tr", {}, cells);
      row.dataset.field = field.name;
      return row;
    });
    this.recordTable.replaceChildren(element("thead", {}, [head]), element("tbody", {}, rows));
  }

  clearOverlay() {
    this.overlay.getContext("2d").clearRect(0, 0, this.overlay.width, this.overlay.height);
  }

  // The picked particle's trail over the canvas: its drawn place in each kept frame, joined, a ring
  // where it was relaunched, and a mark at where it is now.
  drawTrail() {
    const canvas = this.run.canvas;
    if (canvas && (this.overlay.width !== canvas.width || this.overlay.height !== canvas.height)) {
      this.overlay.width = canvas.width;
      this.overlay.height = canvas.height;
    }
    this.clearOverlay();
    const trail = this.latest?.trail;
    const count = trail?.frames.length ?? 0;
    this.trailNote.hidden = !this.open || count === 0;
    if (this.trailNote.hidden) return;
    const first = trail.frames[0];
    const last = trail.frames[count - 1];
    this.trailNote.textContent = `The trail over the canvas: where particle ${this.latest.particle} was drawn in `
      + (first === last ? `frame ${last}` : `frames ${first} to ${last}`) + ", the ring where it was drawn relaunched.";
    const { points, relaunched } = trail;
    const context = this.overlay.getContext("2d");
    context.lineWidth = 1;
    context.strokeStyle = TRAIL_COLOUR;
    context.beginPath();
    for (let i = 0; i < count; ++i) {
      // A relaunch breaks the trail: the particle jumps back to where it is launched.
      if (i === 0 || relaunched[i]) context.moveTo(points[2 * i], points[2 * i + 1]);
      else context.lineTo(points[2 * i], points[2 * i + 1]);
    }
    context.stroke();
    context.strokeStyle = RELAUNCH_COLOUR;
    for (let i = 0; i < count; ++i) {
      if (!relaunched[i]) continue;
      context.beginPath();
      context.arc(points[2 * i], points[2 * i + 1], 5, 0, 2 * Math.PI);
      context.stroke();
    }
    context.strokeStyle = "white";
    context.strokeRect(points[2 * count - 2] - 4, points[2 * count - 1] - 4, 8, 8);
  }

  // ---- The whole pool, as a table of rows drawn only where they show ----

  toggleTable(open) {
    this.poolBox.hidden = !open;
    this.tableButton.setAttribute("aria-expanded", String(open));
    this.tableButton.textContent = open ? "Hide the pool" : "Show the whole pool";
    if (open) this.refreshTable(true);
  }

  async refreshTable(now = false) {
    const due = performance.now() - this.tableAskedAt > TABLE_EVERY_MS;
    const paused = this.study.paused && !this.study.busy;
    if (!now && !due && !(paused && this.table && this.table.frame !== this.run.frame)) return;
    if (this.tableAsking) return;
    this.tableAsking = true;
    this.tableAskedAt = performance.now();
    try {
      const answer = await this.instance?.inspect({ op: "pool", of: this.showAfter ? "after" : "drawn" });
      if (!answer || !answer.pool || !answer.records) return;
      this.pool = answer.pool;
      const sortField = this.table?.sortField ?? null;
      const descending = this.table?.descending ?? false;
      this.table = { records: new DataView(answer.records), frame: answer.frame, of: answer.of, sortField, descending, order: null };
      this.poolLabel.textContent = answer.of === "after"
        ? `The pool after frame ${answer.frame}'s step: the values frame ${answer.frame + 1} draws with.`
        : `The pool as frame ${answer.frame} was drawn with it.`;
      this.sortTable();
      this.drawTable();
    } finally {
      this.tableAsking = false;
    }
  }

  value(index, field) {
    const at = index * this.pool.recordSize + field.offset;
    const view = this.table.records;
    switch (field.type) {
      case "float": return view.getFloat32(at, true);
      case "double": return view.getFloat64(at, true);
      case "int": return view.getInt32(at, true);
      case "unsigned": return view.getUint32(at, true);
      default: return view.getUint8(at);
    }
  }

  sortTable() {
    const order = Array.from({ length: this.pool.count }, (_, i) => i);
    const field = this.pool.fields.find((f) => f.name === this.table.sortField);
    if (field) {
      const keys = new Float64Array(this.pool.count);
      for (let i = 0; i < keys.length; ++i) keys[i] = this.value(i, field);
      const sign = this.table.descending ? -1 : 1;
      order.sort((a, b) => sign * (keys[a] - keys[b]) || a - b);
    } else if (this.table.descending) {
      order.reverse();
    }
    this.table.order = order;
  }

  drawTable() {
    if (!this.grid) {
      this.grid = element("table", { className: "inspector-grid", id: "inspector-grid" });
      this.scroller = element("div", { className: "inspector-scroll" });
      this.spacer = element("div", { className: "inspector-spacer" });
      this.scroller.append(this.spacer, this.grid);
      this.poolBox.append(this.scroller);
      this.scroller.addEventListener("scroll", () => this.drawRows());
      this.grid.addEventListener("click", (event) => {
        const header = event.target.closest("th[data-sort]");
        if (header) {
          const name = header.dataset.sort;
          this.table.descending = this.table.sortField === name || (name === "index" && this.table.sortField === null)
            ? !this.table.descending : false;
          this.table.sortField = name === "index" ? null : name;
          this.sortTable();
          this.drawRows();
          return;
        }
        const row = event.target.closest("tr[data-index]");
        if (row) this.choose(Number(row.dataset.index));
      });
    }
    this.drawRows();
  }

  drawRows() {
    const { order, sortField, descending } = this.table;
    const columns = [{ name: "index" }, ...this.pool.fields];
    const arrow = (name) => ((name === "index" ? sortField === null : sortField === name) ? (descending ? " ▼" : " ▲") : "");
    const head = element("tr", {}, columns.map((column) => {
      const th = element("th", { scope: "col", textContent: column.name + arrow(column.name) });
      th.dataset.sort = column.name;
      th.setAttribute("aria-sort", arrow(column.name) ? (descending ? "descending" : "ascending") : "none");
      return th;
    }));
    const visible = Math.ceil(this.scroller.clientHeight / ROW_HEIGHT) + 2;
    const first = Math.max(0, Math.floor(this.scroller.scrollTop / ROW_HEIGHT) - 1);
    this.spacer.style.height = `${(order.length + 1) * ROW_HEIGHT}px`;
    this.grid.style.top = `${first * ROW_HEIGHT}px`;
    const rows = order.slice(first, first + visible).map((index) => {
      const row = element("tr", {}, [element("td", { textContent: String(index) }),
        ...this.pool.fields.map((field) => element("td", { textContent: formatValue(this.value(index, field), field.type) }))]);
      row.dataset.index = String(index);
      if (index === this.particle) row.classList.add("picked");
      return row;
    });
    this.grid.replaceChildren(element("thead", {}, [head]), element("tbody", {}, rows));
  }

  markRow() {
    if (this.table && !this.poolBox.hidden) this.drawRows();
  }
}
