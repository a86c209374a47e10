// The program's output beside its canvas: the lines it writes on stdout and stderr, as the runtime
// sends them (bounded in its worker), each under the frame it was written in, as they stood at the
// frame the page shows: a move back on the timeline shows the lines up to that frame, a move on
// shows those after it again (the program is the same program: a frame drawn again prints what it
// printed the first time). The panel keeps the last KEPT_LINES lines, and says which frames'
// lines it no longer has, and which frames had lines the runtime did not send. Cleared for every
// fresh start of the program.

export const KEPT_LINES = 2000;  // lines the panel keeps; older ones scroll away
const FOLLOWING_PX = 4;          // the box is at its newest line when scrolled this close to its end

export class OutputPanel {
  constructor(root) {
    this.root = root;
    this.box = root.querySelector("#output-lines");
    this.note = root.querySelector("#output-dropped");
    this.shownTo = Infinity;  // the frame the page shows: lines of later frames wait for it
    this.clear();
  }

  clear() {
    this.lines = [];        // [stream, text, frame], in the order written
    this.dropped = [];      // [first frame, last frame, count] of lines the runtime counted and did not send
    this.letGo = null;      // the frame of the last line let go past KEPT_LINES
    cancelAnimationFrame(this.drawing);
    this.drawing = null;
    this.box.replaceChildren();
    this.note.hidden = true;
    this.root.hidden = true;
  }

  // A batch from the runtime: { lines: [[stream, text, frame], ...], droppedFrames, fresh }; a
  // fresh one begins the program's output again (new values for a tweak build).
  add({ lines, droppedFrames = [], fresh = false }) {
    if (fresh) {
      this.lines = [];
      this.dropped = [];
      this.letGo = null;
    }
    this.lines.push(...lines);
    for (const [first, last, count] of droppedFrames) {
      const before = this.dropped[this.dropped.length - 1];
      if (before && first >= before[0] && first <= before[1] + 1) {
        before[1] = Math.max(before[1], last);
        before[2] += count;
      } else {
        this.dropped.push([first, last, count]);
      }
    }
    if (this.lines.length > KEPT_LINES) {
      this.letGo = this.lines[this.lines.length - KEPT_LINES - 1][2];
      this.lines.splice(0, this.lines.length - KEPT_LINES);
    }
    this.later();
  }

  // The page shows `frame` (Infinity: all the program printed, as after it stopped).
  at(frame) {
    if (frame === this.shownTo) return;
    const newest = this.lines.length ? this.lines[this.lines.length - 1][2] : -1;
    const changes = Math.min(frame, this.shownTo) < newest || (this.letGo !== null) || this.dropped.length > 0;
    this.shownTo = frame;
    if (changes) this.later();
  }

  later() {
    this.drawing ??= requestAnimationFrame(() => this.draw());
  }

  // At most once a display refresh, however many batches came: the lines up to the frame shown,
  // each frame's under a line that names it.
  draw() {
    this.drawing = null;
    const following = this.box.scrollHeight - this.box.scrollTop - this.box.clientHeight < FOLLOWING_PX;
    const parts = document.createDocumentFragment();
    let plain = "";
    let frame = null;
    for (const [stream, text, of] of this.lines) {
      if (of > this.shownTo) break;
      if (of !== frame) {
        if (plain) parts.append(plain);
        plain = "";
        frame = of;
        parts.append(Object.assign(document.createElement("span"), {
          className: "output-frame", textContent: `${of === 0 ? "before frame 1" : `frame ${of.toLocaleString("en")}`}\n`,
        }));
      }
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
    if (following) this.box.scrollTop = this.box.scrollHeight;
    const said = this.said();
    this.note.textContent = said;
    this.note.hidden = said === "";
  }

  // What the lines shown lack, for the frame shown: those the runtime did not send, those let go.
  said() {
    const said = [];
    const dropped = this.dropped.filter(([first]) => first <= this.shownTo);
    if (dropped.length) {
      const count = dropped.reduce((sum, [, , n]) => sum + n, 0);
      said.push(`${count.toLocaleString("en")} line${count === 1 ? " was" : "s were"} not shown ` +
        `(${span(dropped[0][0], dropped[dropped.length - 1][1])}): ` +
        "the page takes at most 1,000 lines and 32 kB of a program's output a second");
    }
    if (this.letGo !== null) {
      const kept = `the panel keeps the last ${KEPT_LINES.toLocaleString("en")} lines`;
      const from = this.lines.length ? this.lines[0][2] : this.letGo + 1;
      const frame = from.toLocaleString("en");
      if (from > this.letGo) said.push(`${kept}: lines before frame ${frame} are not kept`);
      else if (from === 0) said.push(`${kept}: only some of the lines before frame 1 are kept`);
      else said.push(`${kept}: lines before frame ${frame} are not kept, and only some of frame ${frame}'s`);
    }
    return said.length ? said.join("; ") + "." : "";
  }
}

// The frames from `first` to `last`, as a reader reads them (frame 0 is main's, before frame 1).
function span(first, last) {
  const name = (frame) => (frame === 0 ? "before frame 1" : `frame ${frame.toLocaleString("en")}`);
  if (first === last) return name(first);
  return first === 0 ? `from before frame 1 to frame ${last.toLocaleString("en")}`
    : `frames ${first.toLocaleString("en")}–${last.toLocaleString("en")}`;
}
