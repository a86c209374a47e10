// Dragging a number of the page of choices or an effect (Alt+drag, the handle shown over it on
// hover, or Alt+Up/Down by its last digit): the canvas shows the frame the reader is on as the
// program with the new value draws it.
//
// When a drag starts, the program is built once with the numbers of that file read from a table
// in the module's memory (tweak_source.mjs); that build runs in the canvas, and each change
// writes the table and has the page's runtime play the program again from its start to the same
// frame, the frames on the way not shown. A number the compiler needs while compiling (an array
// size, a template argument, a constant another constant is made from) does not build so: it is
// not offered, and the page says why, before its text changes. The editor's text changes as if
// the reader had typed the numbers, once a build can show them; Run builds that text as it stands.
import { Decoration, EditorView, ViewPlugin, hoverTooltip, keymap } from "@codemirror/view";
import { Prec, StateEffect } from "@codemirror/state";
import { TABLE_HEADER, blamed, literalAt, literalNear, literalValue, literalsOf, namesFixedIn, rewritten, shapeOf,
  stepLiteral, tableHeader } from "./tweak_source.mjs";

const PIXELS_PER_STEP = 6;   // mouse movement across for one step of the last digit
const BLAME_ROUNDS = 3;      // builds leaving out the numbers the compiler blamed, before one with the dragged number alone
const HEADLINE = /^(.+?):(\d+):(\d+): (error|fatal error|note): (.*)$/;  // one of clang's messages or notes

const refreshMarks = StateEffect.define();  // the marks of the numbers again, after a build refused some

const OFFERED = "Alt+drag (or its handle), or Alt+Up/Down: changes it while the program runs";

export class Tweaker {
  constructor(editor) {
    this.editor = editor;
    // The tweak build of one file: the texts it was built from (`count` numbers in its file, the
    // file's `shape`), the numbers in its table (`chosen`, by ordinal), its bytes, its module once
    // started, the values the canvas shows and the builds it took.
    this.session = null;     // { path, texts, count, shape, chosen, wasm, module, shown, rounds }
    this.building = null;    // the promise of a session being built
    this.refused = new Map();  // `${path}#${ordinal}` -> { shape, why }: numbers a build found fixed
    this.drag = null;        // { path, view, ordinal, startText, x } while the mouse drags a number
    this.pending = null;     // { path, view, ordinal, text }: the change waiting for the build that can show it
    this.fixedNames = new Map();  // path -> { text, names }: the names each file uses where a constant is needed
    this.sending = false;    // a change is on its way to the canvas
    this.waitingSince = null;  // when the first change not yet sent was made
    this.timings = [];       // { ms, frame }: from a change to its frame on the canvas (the benchmark reads them)
    this.builds = [];        // { path, ms, rounds, numbers }: each tweak build, from its start to the program in the canvas
    window.addEventListener("mousemove", (event) => this.moved(event));
    window.addEventListener("mouseup", () => this.released());
    // The numbers on offer are marked while Alt is held.
    const alt = (on) => editor.viewBox?.classList.toggle("editor-alt", on);
    window.addEventListener("keydown", (event) => event.key === "Alt" && alt(true));
    window.addEventListener("keyup", (event) => event.key === "Alt" && alt(false));
    window.addEventListener("blur", () => alt(false));
  }

  // The editor's extension for the file at `path`, one a reader may change.
  extension(path) {
    const tweaker = this;
    return [
      Prec.highest(keymap.of([
        { key: "Alt-ArrowUp", run: (view) => this.stepAtCursor(path, view, 1) },
        { key: "Alt-ArrowDown", run: (view) => this.stepAtCursor(path, view, -1) },
      ])),
      EditorView.domEventHandlers({ mousedown: (event, view) => this.pressed(path, view, event) }),
      // Where Alt+drag is the window manager's (it moves windows on many desktops): a handle.
      hoverTooltip((view, at) => this.handle(path, view, at)),
      ViewPlugin.fromClass(class {
        constructor(view) {
          this.decorations = tweaker.marks(path, view.state.doc.toString());
        }
        update(update) {
          if (update.docChanged || update.transactions.some((tr) => tr.effects.some((e) => e.is(refreshMarks)))) {
            this.decorations = tweaker.marks(path, update.state.doc.toString());
          }
        }
      }, { decorations: (plugin) => plugin.decorations }),
    ];
  }

  // Each number of `text` marked as offered, or as not, with why in its title.
  marks(path, text) {
    const literals = this.literals(path, text);
    return Decoration.set(literals.map((literal) => {
      const why = literal.fixed ?? this.refusal(path, literal.ordinal, text, literals);
      return Decoration.mark(why
        ? { class: "editor-fixed-number", attributes: { title: `Not for dragging: ${why}` } }
        : { class: "editor-tweakable", attributes: { title: OFFERED } }).range(literal.from, literal.to);
    }));
  }

  // The numbers of `text` (the file `path`), each not offered where it is a name that this file
  // or another uses where the compiler needs a constant.
  literals(path, text = this.editor.text(path)) {
    const names = new Map();
    for (const file of this.editor.paths) {
      const source = file === path ? text : this.editor.text(file);
      let known = this.fixedNames.get(file);
      if (known?.text !== source) this.fixedNames.set(file, known = { text: source, names: namesFixedIn(source, file) });
      for (const [name, why] of known.names) if (!names.has(name)) names.set(name, why);
    }
    return literalsOf(text, names);
  }

  // Why a build found the number `ordinal` of `path` fixed, while the file's text is the same but
  // for its numbers; null when none did.
  refusal(path, ordinal, text = this.editor.text(path), literals = undefined) {
    const refused = this.refused.get(`${path}#${ordinal}`);
    if (!refused) return null;
    return refused.shape === this.shape(path, text, literals) ? refused.why : null;
  }

  // What a refusal holds for: the file but for its numbers, and every other file as it is.
  shape(path, text, literals) {
    const others = this.editor.paths.filter((other) => other !== path).map((other) => this.editor.text(other));
    return [shapeOf(text, literals), ...others].join("\0");
  }

  // Alt and the main button on a number: a drag begins.
  pressed(path, view, event) {
    if (!event.altKey || event.button !== 0) return false;
    const at = view.posAtCoords({ x: event.clientX, y: event.clientY });
    const literal = at === null ? null : literalAt(this.literals(path, view.state.doc.toString()), at);
    if (!literal) return false;
    event.preventDefault();
    this.startDrag(path, view, literal, event.clientX);
    return true;
  }

  startDrag(path, view, literal, x) {
    if (!this.offered(path, literal)) return;
    this.drag = { path, view, ordinal: literal.ordinal, startText: literal.text, x };
    this.begin(path, literal);
  }

  // The handle over a number on offer that the mouse is on: pressed, it drags that number.
  handle(path, view, at) {
    const literals = this.literals(path, view.state.doc.toString());
    const literal = literalAt(literals, at);
    if (!literal || literal.fixed || this.refusal(path, literal.ordinal, view.state.doc.toString(), literals)) return null;
    return {
      pos: literal.from, end: literal.to, above: true,
      create: () => {
        const dom = document.createElement("span");
        dom.className = "editor-tweak-handle";
        dom.textContent = "⇔";
        dom.title = "Drag across to change this number while the program runs";
        dom.addEventListener("mousedown", (event) => {
          if (event.button !== 0) return;
          event.preventDefault();
          // The number where it is now: the text may have changed since the handle was shown.
          const now = this.literals(path, view.state.doc.toString())[literal.ordinal];
          if (now) this.startDrag(path, view, now, event.clientX);
        });
        return { dom };
      },
    };
  }

  moved(event) {
    const drag = this.drag;
    if (!drag) return;
    const steps = Math.round((event.clientX - drag.x) / PIXELS_PER_STEP);
    const next = steps === 0 ? drag.startText : stepLiteral(drag.startText, steps);
    if (next !== null) this.set(drag.path, drag.view, drag.ordinal, next);
  }

  released() {
    this.drag = null;
  }

  // Alt+Up or Alt+Down: the number at the cursor by one in its last digit. With the cursor next
  // to a number, not on it, nothing changes and the page says where to put it; false (so the key
  // does what it does elsewhere, moving the line) when no number is near.
  stepAtCursor(path, view, by) {
    const text = view.state.doc.toString();
    const literals = this.literals(path, text);
    const at = view.state.selection.main.head;
    const literal = literalAt(literals, at);
    if (!literal) {
      const near = literalNear(literals, text, at);
      if (!near) return false;
      this.editor.say(`Alt+${by > 0 ? "Up" : "Down"} changes the number the cursor is on: put the cursor in ` +
        `${near.text} (or just after it) and press it again. Nothing was changed.`);
      return true;
    }
    if (!this.offered(path, literal)) return true;
    const next = stepLiteral(literal.text, by);
    if (next === null) {
      this.editor.say(`${literal.text} cannot go ${by > 0 ? "higher" : "lower"} by a step here: a number here ` +
        "has no sign, and a whole one is at most 2147483647.");
      return true;
    }
    this.set(path, view, literal.ordinal, next);
    this.begin(path, literal);
    return true;
  }

  // Whether the number may be dragged now; if not, the page says why.
  offered(path, literal) {
    const why = literal.fixed ?? this.refusal(path, literal.ordinal);
    if (why) {
      this.editor.say(`This number is not for dragging: ${why}. Change it by typing, then press Run.`);
      return false;
    }
    if (this.editor.session.building === "run") {
      this.editor.say("A build is under way: drag again once it has ended.");
      return false;
    }
    return true;
  }

  // The number `ordinal` of `path` made `text` in the editor, as if typed; the canvas follows.
  // Until a build reads that number from its table the text stays as it is (the build may find
  // the number fixed): the change waits, and is made once the build can show it.
  set(path, view, ordinal, text) {
    if (!this.holds(path, ordinal)) {
      this.pending = { path, view, ordinal, text };
      return;
    }
    const literal = literalsOf(view.state.doc.toString())[ordinal];
    if (!literal || literal.text === text) return;
    view.dispatch({ changes: { from: literal.from, to: literal.to, insert: text }, userEvent: "input.tweak",
      selection: { anchor: literal.from + text.length } });
    this.waitingSince ??= performance.now();
    this.send();
  }

  // Whether the session reads the number `ordinal` of `path` from its table, for the texts now.
  holds(path, ordinal) {
    return Boolean(this.current(path) && this.session.chosen.some((chosen) => chosen.ordinal === ordinal));
  }

  // The change that waited for a build, made now that the session holds its number.
  applyPending() {
    const pending = this.pending;
    this.pending = null;
    if (pending && this.holds(pending.path, pending.ordinal)) this.set(pending.path, pending.view, pending.ordinal, pending.text);
  }

  // The session for the current texts, if the numbers of `path` are read from its table: its
  // file's numbers now (null when the texts differ otherwise, or another file is tweaked).
  current(path = this.session?.path) {
    const session = this.session;
    if (!session || session.path !== path) return null;
    for (const other of this.editor.paths) {
      if (other !== path && this.editor.text(other) !== session.texts.get(other)) return null;
    }
    const text = this.editor.text(path);
    const literals = literalsOf(text);
    if (literals.length !== session.count || shapeOf(text, literals) !== session.shape) return null;
    // The numbers not in the table are as the build had them.
    const built = literalsOf(session.texts.get(path));
    const chosen = new Set(session.chosen.map(({ ordinal }) => ordinal));
    if (literals.some((literal, i) => !chosen.has(i) && literal.text !== built[i].text)) return null;
    return literals;
  }

  values(literals) {
    return this.session.chosen.map(({ ordinal }) => literalValue(literals[ordinal].text));
  }

  // Makes sure the canvas runs a tweak build that reads `literal` (of `path`) from its table.
  async begin(path, literal) {
    if (this.building) return;
    let literals = this.current(path);
    const has = literals && this.session.chosen.some(({ ordinal }) => ordinal === literal.ordinal);
    const begun = performance.now();
    if (!has) {
      this.building = this.build(path, literal);
      let built = false;
      try {
        built = await this.building;
      } finally {
        this.building = null;
      }
      if (built) this.applyPending();
      literals = built && this.current(path);
      if (!literals) {
        this.pending = null;
        this.waitingSince = null;  // the changes made meanwhile have no build to go to
        return;
      }
    } else {
      this.applyPending();
      literals = this.current(path);
    }
    if (this.editor.bridge.running !== this.session.module) {
      this.editor.say("Starting the program with its numbers read while it runs…");
      this.session.shown = this.values(literals);
      const started = await this.editor.bridge.run(this.session.wasm, null, this.session.shown);
      if (!started.ok) {
        this.editor.failed(started.message);
        this.session = null;
        return;
      }
      this.session.module = this.editor.bridge.running;
      this.editor.bridge.linkFragment = await this.editor.fragmentOr(this.editor.edited(), "");
      if (!has) {
        this.builds.push({ path, ms: performance.now() - begun, rounds: this.session.rounds,
          numbers: this.session.chosen.length });
      }
      this.editor.say(`Drag the numbers of ${path}: the canvas follows.`);
    }
    this.send();
  }

  // The program built with the numbers of `path` read from a table, leaving out those the
  // compiler needs fixed. Resolves true once the session holds it, false if `dragged` cannot be
  // read so (the page then says why; its text was never changed).
  async build(path, dragged) {
    const editor = this.editor;
    const texts = new Map(editor.paths.map((p) => [p, editor.text(p)]));
    const text = texts.get(path);
    const literals = this.literals(path, text);
    const shape = this.shape(path, text, literals);
    let chosen = literals.filter(({ fixed, ordinal }) => !fixed && !this.refusal(path, ordinal, text, literals));
    editor.setSession({ building: "tweak" });
    editor.say(`Building the program with the numbers of ${path} read while it runs, for dragging…`);
    const refuse = (literal, why) => this.refused.set(`${path}#${literal.ordinal}`, { shape, why });
    try {
      for (let round = 0; ; round++) {
        const reply = await this.compile(texts, path, chosen);
        if (reply.type !== "built") {
          editor.say(reply.type === "failed" ? `The compiler failed: ${reply.message}` : "The build for dragging was stopped.");
          return false;
        }
        if (reply.ok) {
          this.session = { path, texts, count: literals.length, shape: shapeOf(text, literals), wasm: reply.wasm,
            module: null, shown: null, rounds: round + 1, chosen: chosen.map(({ ordinal }) => ({ ordinal })) };
          return true;
        }
        const blame = blamed(chosen.map((literal) => ({ ...literal, path })), this.messages(reply.messages),
          (file, line) => texts.get(file)?.split("\n")[line - 1]);
        const byOrdinal = new Map([...blame].map(([literal, why]) => [literal.ordinal, why]));
        for (const [ordinal, said] of byOrdinal) refuse({ ordinal }, said);
        if (byOrdinal.has(dragged.ordinal)) {
          this.dropDrag(dragged);
          editor.say(`This number is not for dragging: ${this.refusal(path, dragged.ordinal)}. ` +
            "Change it by typing, then press Run.");
          return false;
        }
        if (chosen.length === 1) {
          // The number alone does not build, and clang's words name no constant: it is the number's
          // fault only if the sources build as they stand.
          this.dropDrag(dragged);
          if ((await this.compile(texts, path, [])).ok) {
            refuse(dragged, `the compiler needs it as it is while compiling (${this.firstError(reply.messages)})`);
            editor.say(`This number is not for dragging: ${this.refusal(path, dragged.ordinal)}. ` +
              "Change it by typing, then press Run.");
          } else {
            editor.say(`The sources do not build as they stand (${this.firstError(reply.messages)}): Run shows ` +
              "the compiler's messages.");
          }
          return false;
        }
        chosen = byOrdinal.size === 0 || round >= BLAME_ROUNDS
          ? chosen.filter(({ ordinal }) => ordinal === dragged.ordinal)  // the dragged number alone, last
          : chosen.filter(({ ordinal }) => !byOrdinal.has(ordinal));
      }
    } finally {
      editor.setSession({ building: null });
      editor.view.dispatch({ effects: refreshMarks.of(null) });
    }
  }

  // Builds the program from `texts` with the numbers `chosen` of `path` read from the table.
  compile(texts, path, chosen) {
    const editor = this.editor;
    const built = new Map(texts);
    built.set(path, rewritten(texts.get(path), chosen));
    built.set(TABLE_HEADER, tableHeader(chosen.map((literal) => literal.text)));
    const edited = new Map([...built].filter(([file]) => editor.shipped.get(file) !== built.get(file)));
    const units = editor.build.unitsFor(editor.shipped, edited);
    return editor.compile(units, built, { names: true, flags: ["-include", `${editor.build.root}/${TABLE_HEADER}`] });
  }

  // The compiler's messages and notes of our files: [{ path, line, severity, text }].
  messages(outputs) {
    const found = [];
    for (const { output } of outputs) {
      for (const line of output.split("\n")) {
        const match = HEADLINE.exec(line);
        if (!match) continue;
        const [, file, number, , severity, text] = match;
        found.push({ path: this.editor.build.repoPath(file), line: Number(number), severity, text });
      }
    }
    return found;
  }

  firstError(outputs) {
    const error = this.messages(outputs).find(({ severity }) => severity !== "note");
    return error ? `${error.path ?? "the build"}, line ${error.line}: ${error.text}` : "it did not build";
  }

  // A drag of a number found fixed ends, and the change it waited to make is dropped.
  dropDrag(dragged) {
    this.pending = null;
    if (this.drag?.ordinal === dragged.ordinal) this.drag = null;
  }

  // The values of the numbers now to the canvas, one change at a time: a change made while one
  // is on its way goes once that one is shown.
  async send() {
    if (this.sending || this.waitingSince === null) return;
    const literals = this.current();
    if (!literals || this.editor.bridge.running !== this.session.module) return;
    const since = this.waitingSince;
    this.waitingSince = null;
    const values = this.values(literals);
    if (values.every((value, i) => Object.is(value, this.session.shown[i]))) return;
    this.session.shown = values;
    this.sending = true;
    try {
      const shown = await this.editor.bridge.tweak(values);
      if (shown) {
        this.timings.push({ ms: performance.now() - since, frame: shown.frame });
        this.editor.say(`Frame ${shown.frame} as the program with ${this.session.path} as it stands draws it; ` +
          "Run builds that text.");
        // "Link to this frame" carries the edit the canvas now shows.
        if (this.waitingSince === null) {
          this.editor.bridge.linkFragment = await this.editor.fragmentOr(this.editor.edited(), "");
        }
      } else {
        this.session.shown = null;  // not shown: the next change sends them all again
      }
    } finally {
      this.sending = false;
    }
    this.send();
  }
}
