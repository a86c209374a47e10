// The editor of a program's page: its sources in CodeMirror, the edited units compiled by clang
// in a worker and run in the page's canvas, with the compiler's messages under their lines.
import { basicSetup, EditorView } from "codemirror";
import { cpp } from "@codemirror/lang-cpp";
import { unifiedMergeView } from "@codemirror/merge";
import { EditorState, StateEffect, StateField } from "@codemirror/state";
import { Decoration, keymap, WidgetType } from "@codemirror/view";
import { indentWithTab } from "@codemirror/commands";
import { oneDark } from "@codemirror/theme-one-dark";
import { completion, completionsOf } from "./completion.mjs";
import { linkProblems, parseDiagnostics } from "./diagnostics.mjs";
import { declarationsOf, noteFor } from "./compiler_notes.mjs";
import { patchOf } from "./patch.mjs";
import { factsOf } from "./program_facts.mjs";
import { programBuild } from "./program_build.mjs";
import { EditTooLarge, editFromFragment, fragmentFor } from "./share.mjs";
import { startingPoints, tryPoint } from "./starting_points.mjs";
import { editsAside, keepEdit, sameEdit, setAside, takeAside } from "./storage.mjs";
import { Tweaker } from "./tweak.mjs";
import { parseFrame } from "../study/address.mjs";
import { COMPILER_DIR } from "../facts.mjs";

const KEEP_AFTER_MS = 300;  // ms of no typing before an edit is written to storage
// ms a build may take for each unit it compiles, once the compiler is loaded (fetching it is not
// counted), before its worker is ended: a unit takes about a second, one that fills memory (a
// static array of gigabytes) minutes.
const COMPILE_LIMIT_MS = 60000;
const WARM_UP_ID = 0;  // the build id of the warm-up (see warmUp), which no Run waits on

// Whether the browser keeps the compiler already (web/offline/service_worker.js): starting it then
// takes no download.
async function compilerKept() {
  try {
    return Boolean(await globalThis.caches?.match(new URL(`../${COMPILER_DIR}llvm.core.wasm`, import.meta.url).href));
  } catch {
    return false;  // no Cache Storage here (a page not served securely)
  }
}

// Which files a reader may change: the page of choices and the effects' files. The frame and
// everything else the program compiles from our tree are shown read-only.
function editable(path) {
  return path.startsWith("programs/") || path.startsWith("effects/");
}

// The element named by `tag` with `props` and `children`.
function make(tag, props = {}, ...children) {
  const element = Object.assign(document.createElement(tag), props);
  element.append(...children);
  return element;
}

// The compiler's messages of one file, shown as a block under each line they name.
const setMessages = StateEffect.define();

class MessageWidget extends WidgetType {
  constructor(message) {
    super();
    this.message = message;
  }
  eq(other) {
    return other.message === this.message;
  }
  toDOM() {
    const { severity, line, column, text, detail } = this.message;
    const box = make("div", { className: `editor-message editor-${severity}` },
      make("strong", { textContent: `${severity} ` }), `line ${line}:${column}: ${text}`);
    if (detail.length) box.append(make("pre", { textContent: detail.join("\n") }));
    box.setAttribute("role", severity === "error" ? "alert" : "note");
    return box;
  }
}

const messageField = StateField.define({
  create: () => Decoration.none,
  update(decorations, transaction) {
    decorations = decorations.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (!effect.is(setMessages)) continue;
      const doc = transaction.state.doc;
      const ranges = effect.value
        .filter((m) => m.line >= 1 && m.line <= doc.lines)
        .map((m) => [doc.line(m.line), m]);
      decorations = Decoration.set(ranges.flatMap(([line, m]) => [
        Decoration.line({ class: `editor-line-${m.severity}` }).range(line.from),
        Decoration.widget({ widget: new MessageWidget(m), block: true, side: 1 }).range(line.to),
      ]), true);
    }
    return decorations;
  },
  provide: (field) => EditorView.decorations.from(field),
});

class Editor {
  constructor(root, { program, build, texts, kept, bridge }) {
    this.root = root;
    this.program = program;
    this.build = build;            // the program's build as the site's manifest records it
    this.shipped = texts;          // Map path -> the text the site was built from
    this.bridge = bridge;          // the page's running program
    this.lastGood = null;          // { wasm, fragment, facts } of the last edit that ran (null: the shipped program)
    this.running = null;           // the bytes of the module the page was last given to run (null: the shipped program)
    this.compiling = false;
    this.runs = 0;                 // Runs finished, whatever their outcome (the tests wait on it)
    this.worker = null;
    this.requests = new Map();     // build id -> its resolve
    this.compilerLoaded = false;   // the compile worker has the compiler at hand
    this.warmedUp = false;         // the warm-up build has come back (see warmUp)
    this.compileLimitMs = COMPILE_LIMIT_MS;  // for each unit a build compiles
    this.compilingUnits = 1;
    this.nextId = 1;
    this.timings = [];             // { units, compileMs, firstFrameMs } of each run, for the benchmark
    this.paths = [...texts.keys()].sort((a, b) => rank(a) - rank(b) || a.localeCompare(b));
    this.completion = completion(completionsOf(texts));
    this.states = new Map();
    this.messages = new Map();     // path -> the compiler's messages about it
    this.current = null;           // the path shown in the view
    this.keepTimer = null;         // the pending write of the edit to storage
    this.fromLink = false;         // the texts are a link's edit the reader has not run yet
    this.unkept = false;           // the reader's own edit could not be set aside: the link's run is not kept
    this.linkFrame = null;         // the frame that link names, for its first Run
    this.changeViews = [];         // the views of "What changed"
    this.tweaker = new Tweaker(this);  // numbers dragged with the program following
    for (const path of this.paths) {
      const keptText = editable(path) && typeof kept?.[path] === "string" ? kept[path] : null;
      this.states.set(path, this.stateOf(path, keptText ?? texts.get(path)));
    }
    this.shippedFacts = {
      pool: document.getElementById("facts-pool")?.textContent ?? "",
      primitive: document.getElementById("facts-primitive")?.textContent ?? "",
    };
    this.render();
    bridge.onFailure((message) => this.failed(message));
  }

  stateOf(path, text) {
    const mayEdit = editable(path);
    return EditorState.create({
      doc: text,
      extensions: [
        keymap.of([{ key: "Mod-Enter", run: () => (this.run(), true) }]),
        basicSetup,
        // Tab indents; Escape, then Tab, moves the focus on (CodeMirror's way out of the editor).
        keymap.of([indentWithTab]),
        cpp(),
        this.completion,
        mayEdit ? this.tweaker.extension(path) : [],
        EditorView.contentAttributes.of({ "aria-label": `${path}${mayEdit ? "" : " (read-only)"}: source` }),
        oneDark,
        messageField,
        EditorState.readOnly.of(!mayEdit),
        EditorView.editable.of(mayEdit),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) this.changed();
        }),
      ],
    });
  }

  // The page's parts of the editor, built once.
  render() {
    const button = (id, text, title, onclick) =>
      make("button", { type: "button", id, textContent: text, title, onclick });
    this.runButton = button("editor-run", "Run", "Compile your edit and run it here (Ctrl+Enter)", () => this.run());
    this.cancelButton = button("editor-cancel", "Cancel", "Stop compiling; the running program goes on",
      () => this.cancelCompile("cancelled"));
    this.cancelButton.hidden = true;
    this.changesButton = button("editor-changes", "What changed", "Your edit against the shipped sources",
      () => this.toggleChanges());
    this.downloadButton = button("editor-download", "Download patch", "A patch that git apply takes in a clone",
      () => this.download());
    this.shareButton = button("editor-share", "Link to this edit", "A link that carries your edit", () => this.share());
    this.resetButton = button("editor-reset", "Reset", "Back to the shipped sources and program", () => this.reset());
    this.compareButton = button("editor-compare-button", "Compare with the last program that ran",
      "The program that ran before this one, beside it at the same frame", () => this.toggleCompare());
    this.compareButton.setAttribute("aria-pressed", "false");
    this.compareButton.disabled = true;
    this.restoreButton = button("editor-restore", "Back to the last program that ran", "", () => this.restore());

    this.progress = make("progress", { id: "editor-progress", max: 1, value: 0, hidden: true });
    this.status = make("p", { id: "editor-status", className: "editor-status" });
    this.status.setAttribute("role", "status");
    this.failure = make("div", { id: "editor-failure", className: "editor-failure", hidden: true },
      make("p", { id: "editor-failure-text" }), this.restoreButton);
    this.failure.setAttribute("role", "alert");
    this.output = make("pre", { id: "editor-output", className: "editor-output", hidden: true });
    this.note = make("p", { id: "editor-note", className: "editor-note", hidden: true });
    this.asideText = make("span");
    this.asideBox = make("p", { id: "editor-aside", className: "editor-note", hidden: true }, this.asideText,
      button("editor-bring-back", "Bring back my edit", "Your edit back in the editor, in place of the link's",
        () => this.bringBack()));
    this.shareOut = make("p", { id: "editor-share-out", className: "editor-share-out", hidden: true }, make("a"));
    this.tabs = make("div", { className: "editor-tabs" });
    this.tabs.setAttribute("role", "tablist");
    this.view = new EditorView({ state: this.states.get(this.paths[0]), parent: make("div") });
    this.viewBox = make("div", { id: "editor-view", className: "editor-view" }, this.view.dom.parentElement);
    this.changes = make("section", { id: "editor-what-changed", className: "editor-what-changed", hidden: true });
    this.starts = this.startsList();

    // One tab a file: those a reader may change first, then those shown read-only.
    this.tabButtons = new Map();
    for (const [label, mayEdit] of [["Yours to change:", true], ["Read-only:", false]]) {
      const paths = this.paths.filter((path) => editable(path) === mayEdit);
      if (paths.length) this.tabs.append(make("span", { className: "editor-group", textContent: label }));
      for (const path of paths) {
        const tab = make("button", { type: "button", textContent: path, className: "editor-tab" });
        tab.dataset.file = path;
        tab.setAttribute("role", "tab");
        if (!mayEdit) tab.title = "Shown as the program was built: not for changing here";
        tab.onclick = () => this.show(path);
        this.tabs.append(tab);
        this.tabButtons.set(path, tab);
      }
    }
    // The tabs are one stop of the Tab key (the file shown); the arrow keys, Home and End go
    // from file to file, as in any list of tabs.
    this.tabs.setAttribute("aria-label", "Files");
    this.tabs.addEventListener("keydown", (event) => {
      const order = [...this.tabButtons.keys()];
      const at = order.indexOf(event.target.dataset?.file);
      if (at < 0) return;
      const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0,
        End: order.length - 1 }[event.key];
      if (to === undefined) return;
      event.preventDefault();
      const path = order[(to + order.length) % order.length];
      this.show(path);
      this.tabButtons.get(path).focus();
    });
    this.viewBox.setAttribute("role", "tabpanel");
    this.keysNote = make("p", { className: "editor-keys",
      textContent: "In the editor, Tab indents; press Escape and then Tab to move on. Ctrl+Space offers names. " +
        "Alt+drag a number (or Alt+Up/Down on it) to change it while the program runs." });
    this.root.replaceChildren(
      make("h2", { textContent: "Edit and run" }),
      make("div", { className: "editor-bar" }, this.runButton, this.cancelButton, this.changesButton, this.downloadButton,
        this.shareButton, this.resetButton, this.compareButton),
      this.progress, this.status, this.output, this.note, this.asideBox, this.failure, this.shareOut, this.starts,
      this.tabs, this.viewBox, this.keysNote,
      this.changes,
    );
    this.show(this.paths[0]);
    this.markEdited();
    this.offerAside();
  }

  startsList() {
    const points = startingPoints(this.build.page, this.shipped);
    const list = make("ul", { className: "editor-starts" });
    for (const { path, line, say, to } of points) {
      const go = make("button", { type: "button", className: "editor-start", textContent: `${path}, line ${line}` });
      go.onclick = () => this.show(path, line);
      // Puts the suggested value on its line, ready for Run.
      const attempt = make("button", { type: "button", className: "editor-try", textContent: `Try ${to}`,
        title: `Set line ${line} of ${path} to ${to}; Run shows it` });
      attempt.onclick = () => {
        this.replaceText(path, tryPoint(this.text(path), line, to));
        this.show(path, line);
        this.changed();
      };
      list.append(make("li", {}, go, " ", attempt, ` ${say}`));
    }
    return make("details", { id: "editor-starting-points", hidden: points.length === 0 },
      make("summary", { textContent: "Where to begin" }), list);
  }

  // Shows `path` in the view, with `line` (counting from 1) in view and selected if given.
  show(path, line = null) {
    if (this.current) this.states.set(this.current, this.view.state);
    this.current = path;
    this.view.setState(this.states.get(path));
    this.view.dispatch({ effects: setMessages.of(this.messages.get(path) ?? []) });
    for (const [tabPath, tab] of this.tabButtons) {
      tab.setAttribute("aria-selected", String(tabPath === path));
      tab.tabIndex = tabPath === path ? 0 : -1;
    }
    if (line !== null) {
      const at = this.view.state.doc.line(Math.min(line, this.view.state.doc.lines));
      this.view.dispatch({ selection: { anchor: at.from, head: at.to },
        effects: EditorView.scrollIntoView(at.from, { y: "center" }) });
      this.view.focus();
    }
  }

  text(path) {
    return (path === this.current ? this.view.state : this.states.get(path)).doc.toString();
  }

  // The files that differ from the shipped ones: { path: text }.
  edited() {
    const files = {};
    for (const path of this.paths) {
      const text = this.text(path);
      if (text !== this.shipped.get(path)) files[path] = text;
    }
    return files;
  }

  changed() {
    clearTimeout(this.keepTimer);
    this.keepTimer = setTimeout(() => this.keep(), KEEP_AFTER_MS);
    this.markEdited();
  }

  keep() {
    clearTimeout(this.keepTimer);
    if (this.fromLink || this.unkept) return;  // a link's edit becomes the reader's only once they run it
    if (!keepEdit(this.program, this.edited())) this.say("This browser does not keep your edit across reloads.");
  }

  markEdited() {
    const files = this.edited();
    for (const [path, tab] of this.tabButtons) tab.classList.toggle("editor-edited", path in files);
    const any = Object.keys(files).length > 0;
    this.downloadButton.disabled = !any;
    this.shareButton.disabled = !any;
    if (!this.changes.hidden) this.showChanges();
  }

  say(text) {
    this.status.textContent = text;
  }

  // The edit a link opened, shown but not run: it is the sender's code. `frame` is the frame the
  // link names, if any: the first Run opens the edit there.
  // The reader's own kept edit, if any, is set aside when they run the link's, and offered back.
  openedFromLink(files, frame, kept) {
    this.fromLink = true;
    this.linkFrame = frame;
    this.ownEdit = kept && Object.keys(kept).length ? kept : null;
    for (const path of this.paths) this.replaceText(path, files[path] ?? this.shipped.get(path));
    this.note.textContent = "This edit came with the link you opened: it is someone else's code. Read it in the " +
      "tabs below (edited files are marked); nothing of it runs until you press Run." +
      (this.ownEdit ? " Your own edit of this program is kept: pressing Run sets it aside, and " +
        "“Bring back my edit” puts it back in the editor." : "");
    this.note.hidden = false;
    this.markEdited();
  }

  // The edit kept in this browser, run as the page opens (at the frame its address names, if any).
  runKept(frame) {
    this.linkFrame = frame;
    this.say("Compiling your kept edit; the shipped program runs until it is ready…");
    this.markCanvas("The shipped program: your kept edit is compiling.");
    return this.run();
  }

  // A line under the canvas while it shows something else than the editor's edit; null: none.
  markCanvas(text) {
    this.canvasNote ??= document.getElementById("canvas-slot-a")?.insertAdjacentElement("afterend",
      make("p", { id: "editor-canvas-note", className: "editor-canvas-note" }));
    if (!this.canvasNote) return;
    this.canvasNote.textContent = text ?? "";
    this.canvasNote.hidden = !text;
  }

  // While the canvas is marked as the shipped program's, its line says what became of the edit.
  stillShipped(why) {
    if (this.canvasNote && !this.canvasNote.hidden) this.markCanvas(`The shipped program: your edit ${why}.`);
  }

  // Shows the offer of the reader's own edits, set aside for links', if there are any.
  offerAside() {
    const count = editsAside(this.program).length;
    this.asideText.textContent = count > 1
      ? `${count} edits of yours of this program were set aside when you ran links' edits; the latest comes ` +
        "back first. "
      : "Your own edit of this program was set aside when you ran a link's edit. ";
    this.asideBox.hidden = count === 0;
  }

  // The reader's latest edit set aside back in the editor, kept again as theirs; the link's is let go.
  bringBack() {
    const aside = takeAside(this.program);
    if (!aside) return;
    for (const path of this.paths) this.replaceText(path, aside[path] ?? this.shipped.get(path));
    this.unkept = false;
    this.keep();
    this.offerAside();
    this.markEdited();
    this.say("Your own edit is back in the editor: press Run to run it.");
  }

  replaceText(path, text) {
    if (path === this.current) {
      this.view.dispatch({ changes: { from: 0, to: this.view.state.doc.length, insert: text } });
    } else {
      const state = this.states.get(path);
      this.states.set(path, state.update({ changes: { from: 0, to: state.doc.length, insert: text } }).state);
    }
  }

  worker_() {
    if (!this.worker) {
      this.worker = new Worker(new URL("compile_worker.js", import.meta.url), { type: "module" });
      this.worker.onmessage = ({ data }) => this.fromWorker(data);
      // A worker that dies (out of memory, say) fails every build it had; the next Run starts another.
      this.worker.onerror = (event) => {
        event.preventDefault();
        this.endWorker({ type: "failed", message: event.message || "the compile worker stopped" });
      };
    }
    return this.worker;
  }

  // Ends the compile worker, whatever it is doing, and answers each build it had with `reply`;
  // the next Run starts another (the compiler comes again from the browser's cache).
  endWorker(reply) {
    this.worker?.terminate();
    this.worker = null;
    this.compilerLoaded = false;
    this.progress.hidden = true;
    clearTimeout(this.compileTimer);
    for (const [id, done] of this.requests) done({ ...reply, id });
    this.requests.clear();
  }

  // Cancel, Reset or the time bound: the build in progress is ended. `why` is "cancelled",
  // "reset" or "time".
  cancelCompile(why) {
    if (this.requests.size) this.endWorker({ type: "stopped", why });
  }

  // The bound on a build's time starts once the compiler is at hand.
  watchCompile() {
    clearTimeout(this.compileTimer);
    if (!this.requests.size) return;
    this.compileTimer = setTimeout(() => this.cancelCompile("time"), this.compileLimitMs * this.compilingUnits);
  }

  // With the compiler kept by the browser (a Run on another page, or an earlier visit), the compile
  // worker starts when the editor opens and builds the page's own program once, unseen: a new
  // worker's first build takes seconds more than its next ones (the compiler's start, its code
  // compiled as it is first called), and the reader's first Run is then a next one.
  async warmUp() {
    if (this.worker || !(await compilerKept()) || this.worker) return;
    const job = this.build.job([this.build.page], this.shipped, { names: true });
    this.worker_().postMessage({ type: "build", id: WARM_UP_ID, ...job });
  }

  fromWorker(data) {
    const waiting = this.requests.size > 0;  // a Run waits; the warm-up alone says nothing
    if (data.id === WARM_UP_ID) {
      this.warmedUp = true;
    } else if (data.type === "progress") {
      if (!waiting) return;
      this.progress.hidden = false;
      this.progress.max = data.total;
      this.progress.value = data.done;
      this.say(`Fetching the compiler: ${(data.done / 1e6).toFixed(1)} of ${(data.total / 1e6).toFixed(1)} MB`);
    } else if (data.type === "loaded") {
      this.progress.hidden = true;
      this.compilerLoaded = true;
      this.watchCompile();
      if (waiting) this.say("Compiling…");
    } else {
      const done = this.requests.get(data.id);
      this.requests.delete(data.id);
      done?.(data);
    }
  }

  // Builds with the worker: `units` compiled from the editor's texts, the rest linked from the
  // site's objects. Resolves with the worker's reply.
  compile(units, texts = new Map(this.paths.map((path) => [path, this.text(path)])), options = {}) {
    const id = this.nextId++;
    const job = this.build.job(units, texts, options);
    return new Promise((resolve) => {
      this.requests.set(id, (reply) => {
        clearTimeout(this.compileTimer);
        resolve(reply);
      });
      this.compilingUnits = Math.max(1, units.length);
      this.worker_().postMessage({ type: "build", id, ...job });
      if (this.compilerLoaded) this.watchCompile();
    });
  }

  // Run: compiles the units the edit touches and starts the new module in the canvas; the
  // running program goes on while compiling, and if the edit does not compile.
  async run() {
    if (this.compiling) return;
    this.keep();
    const pressed = performance.now();
    const edit = this.edited();
    const units = this.build.unitsFor(this.shipped, new Map(Object.entries(edit)));
    this.compiling = true;
    this.runButton.disabled = true;
    this.cancelButton.hidden = false;
    this.failure.hidden = true;
    if (this.fromLink) {  // pressing Run makes the link's edit the reader's own, theirs set aside
      this.fromLink = false;
      this.note.hidden = true;
      // A browser that will not keep it aside keeps it as it was, and the link's edit runs unkept.
      this.unkept = Boolean(this.ownEdit) && !sameEdit(this.ownEdit, edit) && !setAside(this.program, this.ownEdit);
      this.ownEdit = null;
      this.keep();
      this.offerAside();
    }
    try {
      let wasm = null;
      let compileMs = 0;
      if (units.length) {
        this.say(`Compiling ${units.join(", ")}…`);
        // An edit keeps its functions' names, so a trap in it says where it happened.
        const reply = await this.compile(units, undefined, { names: true });
        compileMs = reply.ms;
        if (reply.type === "failed") {
          this.say(`The compiler failed: ${reply.message}`);
          this.stillShipped("was not compiled: press Run");
          return;
        }
        if (reply.type === "stopped") {
          if (reply.why !== "reset") this.say(STOPPED[reply.why](this.compileLimitMs * units.length));
          if (reply.why === "reset") this.markCanvas(null);
          else this.stillShipped("was not compiled: press Run");
          return;
        }
        this.showMessages(reply.messages);
        if (!reply.ok) {
          const missing = linkProblems(reply.messages.filter(({ unit }) => unit === null).map(({ output }) => output).join("\n"));
          if (missing.length) {
            this.output.textContent = `${missing.map(({ text }) => text).join("\n")}\n\n${this.output.textContent}`;
            this.say(`Your edit did not link: ${missing.map(({ name }) => name).join(", ")} ` +
              `${missing.length === 1 ? "is" : "are"} not in this page (see below). The program that was running goes on.`);
            this.stillShipped("did not link");
            return;
          }
          const errors = [...this.messages.values()].flat().filter((m) => m.severity === "error").length;
          this.say(`${errors || "Some"} error${errors === 1 ? "" : "s"}: your edit did not compile, and the program ` +
            "that was running goes on.");
          this.stillShipped("did not compile");
          return;
        }
        wasm = reply.wasm;
      } else {
        this.showMessages([]);
      }
      this.say(units.length ? "Starting your edit…" : "Starting the shipped program…");
      // A link's edit opens at the frame its link names, as the sender saw it.
      const frame = this.linkFrame;
      this.linkFrame = null;
      const started = await this.bridge.run(wasm, frame, null, (path) => edit[path] ?? this.shipped.get(path) ?? null);
      this.running = wasm;
      this.markCanvas(null);
      if (!started.ok) {
        this.failed(started.message);
        return;
      }
      const facts = units.length ? factsOf(edit[this.build.page] ?? this.shipped.get(this.build.page),
        this.shippedFacts) : this.shippedFacts;
      this.showFacts(facts);
      this.compareButton.disabled = !this.bridge.canCompare;
      const fragment = units.length ? await this.fragmentOr(edit, "") : "";
      this.bridge.linkFragment = fragment;
      // "Back" comes to this edit only once it has run a while without failing (and Reset forgets it).
      const token = (this.ranToken = {});
      started.ran.then((ran) => {
        if (ran && this.ranToken === token) this.lastGood = wasm ? { wasm, fragment, facts } : null;
      });
      const firstFrameMs = performance.now() - pressed;
      this.timings.push({ units, compileMs, firstFrameMs });
      const warnings = [...this.messages.values()].flat().length;
      this.say(units.length
        ? `Running your edit: ${units.length} unit${units.length > 1 ? "s" : ""} compiled, first frame ` +
          `${(firstFrameMs / 1000).toFixed(2)} s after Run` +
          `${warnings ? `, ${warnings} warning${warnings > 1 ? "s" : ""}` : ""}.` +
          (fragment ? "" : " It is too large for a link: Link to this frame gives no edit.") +
          (this.unkept ? " Your own edit could not be set aside in this browser's storage: it stays the kept " +
            "one, and this edit is not kept." : "")
        : "Running the shipped program.");
    } finally {
      this.compiling = false;
      this.runButton.disabled = false;
      this.cancelButton.hidden = true;
      this.runs += 1;
    }
  }

  // Every unit of the program compiled here from the shipped sources, and linked: the very bytes
  // the site ships, when the page's compiler and commands are the site build's.
  async compileEverything() {
    const reply = await this.compile(this.build.units, this.shipped);
    if (!reply.ok) throw new Error(reply.message ?? reply.messages.map((m) => m.output).join("\n"));
    return reply.wasm;
  }

  // The program that ran before beside the one running, at the same frame; or no longer.
  async toggleCompare() {
    const on = !this.bridge.comparing;
    this.compareButton.setAttribute("aria-pressed", String(on));
    await this.bridge.compare(on);
  }

  // The running program stopped (an endless loop, a trap, no more memory): what happened, and
  // the way back to the last program that ran.
  failed(message) {
    // The last edit that ran has failed after all (later than the frames it had run): Back no
    // longer starts it, to fail again, but the shipped program.
    if (this.lastGood && this.running === this.lastGood.wasm) this.lastGood = null;
    this.failure.querySelector("p").textContent = message;
    this.failure.hidden = false;
    this.say("");
  }

  // The facts line under the canvas says what the running program's page of choices sets.
  showFacts({ pool, primitive }) {
    const poolOut = document.getElementById("facts-pool");
    const primitiveOut = document.getElementById("facts-primitive");
    if (poolOut) poolOut.textContent = pool;
    if (primitiveOut) primitiveOut.textContent = primitive;
  }

  // Back to the last edit that ran a while without failing, or else the shipped program; the
  // editor keeps the edit that failed.
  async restore() {
    this.failure.hidden = true;
    this.say("Starting the last program that ran…");
    const back = this.lastGood;
    const started = await this.bridge.run(back?.wasm ?? null);
    this.running = back?.wasm ?? null;
    if (!started.ok) {  // the shipped program always starts: this is the last way back
      this.lastGood = null;
      this.running = null;
      await this.bridge.run(null);
    }
    this.bridge.linkFragment = this.lastGood ? back.fragment : "";
    this.showFacts(this.lastGood?.facts ?? this.shippedFacts);
    const kept = Object.keys(this.edited()).length ? " Your edit is still here to mend and run again." : "";
    this.say(this.lastGood
      ? `Running the last edit that ran.${kept}`
      : `Running the shipped program: no edit of yours has run here without failing.${kept}`);
  }

  // The compiler's messages by file, shown under their lines, the first one in view.
  showMessages(outputs) {
    this.messages = new Map();
    const all = outputs.flatMap(({ output }) => parseDiagnostics(output, (file) => this.build.repoPath(file)));
    for (const message of all) {
      message.detail = message.detail.map((line) => line.replaceAll(`${this.build.root}/`, ""));
    }
    this.addNotes(all);
    for (const message of all) {
      if (message.path === null) continue;
      if (!this.messages.has(message.path)) this.messages.set(message.path, []);
      this.messages.get(message.path).push(message);
    }
    for (const [path, tab] of this.tabButtons) tab.classList.toggle("editor-has-messages", this.messages.has(path));
    const first = all.find((m) => m.path !== null && m.severity === "error") ?? all.find((m) => m.path !== null);
    if (first) this.show(first.path, first.line);
    else this.view.dispatch({ effects: setMessages.of(this.messages.get(this.current) ?? []) });
    // What names no line of ours (the linker's messages, a system header's) is shown as it came.
    const loose = outputs.filter(({ unit }) => unit === null).map(({ output }) => output.trim());
    loose.push(...all.filter((m) => m.path === null).map((m) => `${m.severity}: ${m.text}`));
    this.output.textContent = loose.join("\n");
    this.output.hidden = loose.length === 0;
  }

  // Under each error of ours that native clang would say more of (a typo's "did you mean", a
  // library name's header), the page's own note saying so (compiler_notes.mjs).
  addNotes(messages) {
    const errors = messages.filter((m) => m.path !== null && m.severity === "error");
    if (!errors.length) return;
    const declared = { names: [], members: new Map() };
    for (const path of this.paths) {
      const { names, members } = declarationsOf(this.text(path), path);
      declared.names.push(...names);
      for (const [record, fields] of members) declared.members.set(record, [...(declared.members.get(record) ?? []), ...fields]);
    }
    for (const message of errors) {
      const line = this.paths.includes(message.path) ? this.text(message.path).split("\n")[message.line - 1] : "";
      const note = noteFor(message, line, declared);
      if (note) message.detail.unshift(`note: ${note}`);
    }
  }

  toggleChanges() {
    this.changes.hidden = !this.changes.hidden;
    this.changesButton.setAttribute("aria-pressed", String(!this.changes.hidden));
    if (!this.changes.hidden) this.showChanges();
  }

  // Each edited file against the shipped one, its removed lines above the added ones.
  showChanges() {
    const files = this.edited();
    this.changeViews.forEach((view) => view.destroy());
    this.changeViews = [];
    const parts = [make("h3", { textContent: "What changed" })];
    if (!Object.keys(files).length) parts.push(make("p", { textContent: "Nothing yet: the sources are as shipped." }));
    for (const [path, text] of Object.entries(files)) {
      const box = make("div", { className: "editor-diff" });
      box.dataset.file = path;
      const view = new EditorView({
        parent: box,
        state: EditorState.create({
          doc: text,
          extensions: [basicSetup, cpp(), oneDark, EditorState.readOnly.of(true), EditorView.editable.of(false),
            unifiedMergeView({ original: this.shipped.get(path), mergeControls: false })],
        }),
      });
      this.changeViews.push(view);
      parts.push(make("h4", { textContent: path }), box);
    }
    this.changes.replaceChildren(...parts);
  }

  patch() {
    return patchOf(Object.fromEntries(this.shipped), this.edited());
  }

  download() {
    const url = URL.createObjectURL(new Blob([this.patch()], { type: "text/x-diff" }));
    const link = make("a", { href: url, download: `${this.program}-edit.patch` });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }

  // The link's fragment for `edit`, or `otherwise` when it is too large for a link (and then the
  // status line says so: the link to a frame shows the shipped program's).
  async fragmentOr(edit, otherwise) {
    try {
      return await fragmentFor(this.program, edit);
    } catch (error) {
      if (!(error instanceof EditTooLarge)) throw error;
      this.tooLarge = error.message;
      return otherwise;
    }
  }

  async share() {
    const href = new URL(location.href);
    const fragment = await this.fragmentOr(this.edited(), null);
    if (fragment === null) {
      this.shareOut.hidden = true;
      this.say(this.tooLarge);
      return;
    }
    href.hash = fragment;
    const anchor = this.shareOut.querySelector("a");
    anchor.href = href.href;
    anchor.textContent = href.href;
    this.shareOut.hidden = false;
  }

  // Back to the shipped sources and program; the kept edit is forgotten, a build in progress ended.
  async reset() {
    this.cancelCompile("reset");
    this.fromLink = false;
    this.unkept = false;
    this.note.hidden = true;
    for (const path of this.paths) this.replaceText(path, this.shipped.get(path));
    this.showMessages([]);
    keepEdit(this.program, {});
    if (location.hash) history.replaceState(null, "", location.pathname + location.search);
    this.lastGood = null;
    this.running = null;
    this.ranToken = null;
    this.showFacts(this.shippedFacts);
    this.failure.hidden = true;
    this.shareOut.hidden = true;
    this.markEdited();
    this.bridge.linkFragment = "";
    await this.bridge.run(null);
    this.say("Back to the shipped sources and program.");
  }
}

// What the status line says when a build was ended before it finished.
const STOPPED = {
  cancelled: () => "Compiling was cancelled; the program that was running goes on.",
  time: (limitMs) => `Compiling took longer than ${limitMs / 1000} s, the most a build may take here, and was ` +
    "stopped; the program that was running goes on.",
};

// Where a file comes among the tabs: the page of choices, the effect, the frame, the rest.
function rank(path) {
  return ["programs/", "effects/", "frame/"].findIndex((prefix) => path.startsWith(prefix)) + 1 || 4;
}

// Opens the editor in `root` for `program`, with its kept edit (or null) and `bridge` to the
// page's running program. Resolves with the Editor once its sources are shown.
export async function openEditor(root, { program, kept, bridge }) {
  root.textContent = "Loading the sources…";
  const manifest = await (await fetch(new URL("build/manifest.json", location.href))).json();
  const build = programBuild(manifest, program, location.href);
  const texts = await programFiles(build);
  const editor = new Editor(root, { program, build, texts, kept, bridge });
  const { frame } = parseFrame(location.search);
  let fromLink = null;
  try {
    fromLink = await editFromFragment(location.hash, new Set(editor.paths.filter(editable)));
    if (fromLink && fromLink.program !== program) {
      // The name is the link's own text: shown only when it names one of the site's programs.
      const named = Object.hasOwn(manifest.programs, fromLink.program) ? fromLink.program : "another page";
      editor.say(`The link's edit is for ${named}, not this program: it was not opened.`);
      fromLink = null;
    }
  } catch (error) {
    editor.say(error.message);
  }
  // A link made in this browser from the reader's own edit is theirs, and runs as a kept edit does.
  if (fromLink && !sameEdit(fromLink.files, kept)) editor.openedFromLink(fromLink.files, frame, kept);
  else if (kept) editor.runKept(frame);
  else editor.warmUp();
  return editor;
}

// The files of our tree the program compiles from, as the site serves them (Map path -> text):
// its units in the page of choices, the effects, the frame and the layer, and every file of ours
// they include. The web platform's own units are not the program's and are not shown.
async function programFiles(build) {
  const shown = build.files.filter((path) => /^(programs|effects|frame|portable-gl)\//.test(path));
  return new Map(await Promise.all(shown.map(async (path) => {
    const response = await fetch(build.fileUrl(path));
    if (!response.ok) throw new Error(`could not fetch ${path} (${response.status})`);
    return [path, await response.text()];
  })));
}
