// The program's output beside its canvas: the lines it writes on stdout and stderr, as the runtime
// sends them (bounded in its worker), the last KEPT_LINES of them, with a note of how many the
// runtime did not send. Cleared for every fresh start of the program.

export const KEPT_LINES = 2000;  // lines the panel keeps; older ones scroll away

export class OutputPanel {
  constructor(root) {
    this.root = root;
    this.box = root.querySelector("#output-lines");
    this.note = root.querySelector("#output-dropped");
    this.clear();
  }

  clear() {
    this.lines = [];        // [stream, text]
    this.dropped = 0;       // lines the runtime counted and did not send
    this.scrolledAway = 0;  // lines that came and were let go past KEPT_LINES
    cancelAnimationFrame(this.drawing);
    this.drawing = null;
    this.box.replaceChildren();
    this.note.hidden = true;
    this.root.hidden = true;
  }

  // A batch from the runtime: { lines: [[stream, text], ...], dropped }.
  add({ lines, dropped }) {
    this.lines.push(...lines);
    this.dropped += dropped;
    if (this.lines.length > KEPT_LINES) {
      this.scrolledAway += this.lines.length - KEPT_LINES;
      this.lines.splice(0, this.lines.length - KEPT_LINES);
    }
    this.drawing ??= requestAnimationFrame(() => this.draw());
  }

  // At most once a display refresh, however many batches came.
  draw() {
    this.drawing = null;
    const atEnd = this.box.scrollHeight - this.box.scrollTop - this.box.clientHeight < 4;
    const parts = document.createDocumentFragment();
    let plain = "";
    for (const [stream, text] of this.lines) {
      if (stream === "stdout") {
        plain += text + "\n";
        continue;
      }
      if (plain) parts.append(plain);
      plain = "";
      parts.append(Object.assign(document.createElement("span"), { className: "output-stderr", textContent: text + "\n" }));
    }
    if (plain) parts.append(plain);
    this.box.replaceChildren(parts);
    this.root.hidden = false;
    if (atEnd) this.box.scrollTop = this.box.scrollHeight;
    const said = [];
    if (this.dropped) {
      said.push(`${this.dropped.toLocaleString("en")} line${this.dropped === 1 ? " was" : "s were"} not shown: ` +
        "the page takes at most 1,000 lines and 32 kB of a program's output a second");
    }
    if (this.scrolledAway) said.push(`the last ${KEPT_LINES.toLocaleString("en")} lines are kept`);
    this.note.textContent = said.length ? said.join("; ") + "." : "";
    this.note.hidden = said.length === 0;
  }
}
