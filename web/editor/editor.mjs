// The editor of a program's page: its sources in CodeMirror, the edited units compiled by clang
// in a worker and run in the page's canvas, with the compiler's messages under their lines.
//
// This module composes the editor's parts, each of one concern and its own state: the file tabs
// (tabs.mjs), the compiler's messages (messages.mjs), "What changed" (changes_view.mjs), the
// compile worker's client (compile_client.mjs), whose edit is held and kept (edit_session.mjs),
// Run and the way back (run_flow.mjs), the patch and the link (edit_links.mjs) and dragged
// numbers (tweak.mjs). What the view shows and the session's flags are CodeMirror's state
// (editor_state.mjs); the parts ask for changes through the methods here.
import { basicSetup, EditorView } from "codemirror";
import { cpp } from "@codemirror/lang-cpp";
import { EditorState } from "@codemirror/state";
import { keymap } from "@codemirror/view";
import { indentWithTab } from "@codemirror/commands";
import { oneDark } from "@codemirror/theme-one-dark";
import { ChangesView } from "./changes_view.mjs";
import { CompileClient } from "./compile_client.mjs";
import { completion, completionsOf } from "./completion.mjs";
import { button, make } from "./dom.mjs";
import { EditLinks } from "./edit_links.mjs";
import { EditSession } from "./edit_session.mjs";
import { fileOf, sessionField, sessionOf, setSession, showState, watchSession } from "./editor_state.mjs";
import { messageField, readMessages, setMessages } from "./messages.mjs";
import { programBuild } from "./program_build.mjs";
import { RunFlow } from "./run_flow.mjs";
import { editFromFragment } from "./share.mjs";
import { startingPoints, tryPoint } from "./starting_points.mjs";
import { sameEdit } from "./storage.mjs";
import { FileTabs } from "./tabs.mjs";
import { Tweaker } from "./tweak.mjs";
import { parseFrame } from "../study/address.mjs";

// Which files a reader may change: the page of choices and the effects' files. The frame and
// everything else the program compiles from our tree are shown read-only.
function editable(path) {
  return path.startsWith("programs/") || path.startsWith("effects/");
}

class Editor {
  constructor(root, { program, build, texts, kept, bridge }) {
    this.root = root;
    this.program = program;
    this.build = build;            // the program's build as the site's manifest records it
    this.shipped = texts;          // Map path -> the text the site was built from
    this.bridge = bridge;          // the page's running program
    this.paths = [...texts.keys()].sort((a, b) => rank(a) - rank(b) || a.localeCompare(b));
    this.messages = new Map();     // path -> the compiler's messages about it
    this.status = make("p", { id: "editor-status", className: "editor-status" });
    this.status.setAttribute("role", "status");
    this.output = make("pre", { id: "editor-output", className: "editor-output", hidden: true });
    const say = (text) => this.say(text);
    this.compiler = new CompileClient(build, say);
    this.edits = new EditSession(program, this);
    this.flow = new RunFlow(this, bridge);
    this.links = new EditLinks(program, texts, () => this.edited(), say);
    this.changes = new ChangesView(texts, () => this.edited());
    this.tabs = new FileTabs(this.paths, editable, (path) => this.show(path));
    this.tweaker = new Tweaker(this);  // numbers dragged with the program following
    this.completion = completion(completionsOf(texts));
    this.states = new Map();       // path -> its state, while another file is shown
    for (const path of this.paths) {
      const keptText = editable(path) && typeof kept?.[path] === "string" ? kept[path] : null;
      this.states.set(path, this.stateOf(path, keptText ?? texts.get(path)));
    }
    this.render();
  }

  stateOf(path, text) {
    const mayEdit = editable(path);
    return EditorState.create({
      doc: text,
      extensions: [
        fileOf.of(path),
        sessionField,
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
        watchSession((session) => this.flow.showSession(session)),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) this.changed();
        }),
      ],
    });
  }

  // The page's parts of the editor, built once.
  render() {
    this.view = new EditorView({ state: this.states.get(this.paths[0]), parent: make("div") });
    this.viewBox = make("div", { id: "editor-view", className: "editor-view" }, this.view.dom.parentElement);
    this.viewBox.setAttribute("role", "tabpanel");
    const keysNote = make("p", { className: "editor-keys",
      textContent: "In the editor, Tab indents; press Escape and then Tab to move on. Ctrl+Space offers names. " +
        "Alt+drag a number (or Alt+Up/Down on it) to change it while the program runs." });
    const flow = this.flow;
    const links = this.links;
    this.root.replaceChildren(
      make("h2", { textContent: "Edit and run" }),
      make("div", { className: "editor-bar" }, flow.runButton, flow.cancelButton, this.changes.button,
        links.downloadButton, links.shareButton,
        button("editor-reset", "Reset", "Back to the shipped sources and program", () => this.reset()),
        flow.compareButton),
      this.compiler.progress, this.status, this.output, this.edits.note, this.edits.asideBox, flow.failure,
      links.shareOut, this.startsList(), this.tabs.element, this.viewBox, keysNote, this.changes.element,
    );
    this.show(this.paths[0]);
    this.markEdited();
    this.edits.offerAside();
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

  // The path shown in the view (null while the view is being made).
  get current() {
    return this.view?.state.facet(fileOf) ?? null;
  }

  // The session's flags (editor_state.mjs), and some of them set.
  get session() {
    return sessionOf(this.view);
  }

  setSession(flags) {
    this.view.dispatch({ effects: setSession.of(flags) });
  }

  // Whether a build (a Run's or a tweak's) is under way.
  get compiling() {
    return this.session.building !== null;
  }

  // Shows `path` in the view, with `line` (counting from 1) in view and selected if given.
  show(path, line = null) {
    if (this.current) this.states.set(this.current, this.view.state);
    showState(this.view, this.states.get(path));
    this.view.dispatch({ effects: setMessages.of(this.messages.get(path) ?? []) });
    this.tabs.select(path);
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

  replaceText(path, text) {
    if (path === this.current) {
      this.view.dispatch({ changes: { from: 0, to: this.view.state.doc.length, insert: text } });
    } else {
      const state = this.states.get(path);
      this.states.set(path, state.update({ changes: { from: 0, to: state.doc.length, insert: text } }).state);
    }
  }

  // Every file's text from `files` ({ path: text }), the shipped text where it has none.
  setTexts(files) {
    for (const path of this.paths) this.replaceText(path, files[path] ?? this.shipped.get(path));
    this.markEdited();
  }

  changed() {
    this.edits.changed();
    this.markEdited();
  }

  keep() {
    this.edits.keep();
  }

  markEdited() {
    const files = this.edited();
    this.tabs.mark("editor-edited", (path) => path in files);
    this.links.offer(Object.keys(files).length > 0);
    this.changes.refresh();
  }

  say(text) {
    this.status.textContent = text;
  }

  // The compiler's messages by file, shown under their lines, the first one in view.
  showMessages(outputs) {
    const { byPath, first, loose } = readMessages(outputs, this.build, this.paths, (path) => this.text(path));
    this.messages = byPath;
    this.tabs.mark("editor-has-messages", (path) => byPath.has(path));
    if (first) this.show(first.path, first.line);
    else this.view.dispatch({ effects: setMessages.of(byPath.get(this.current) ?? []) });
    this.output.textContent = loose.join("\n");
    this.output.hidden = loose.length === 0;
  }

  // `text` above the compiler's lines that name no line of ours (the linker's missing calls, said
  // for a reader).
  prependOutput(text) {
    this.output.textContent = `${text}\n\n${this.output.textContent}`;
  }

  // How many of the compiler's messages name a line of ours (of `severity`, if given).
  messageCount(severity = null) {
    return [...this.messages.values()].flat().filter((m) => severity === null || m.severity === severity).length;
  }

  // The edit a link opened, shown but not run; `frame`, the frame the link names (if any), is
  // where its first Run opens it.
  openedFromLink(files, frame, kept) {
    this.flow.openAt(frame);
    this.edits.openedFromLink(files, kept);
  }

  runKept(frame) {
    return this.flow.runKept(frame);
  }

  run() {
    return this.flow.run();
  }

  failed(message) {
    this.flow.failed(message);
  }

  restore() {
    return this.flow.restore();
  }

  warmUp() {
    return this.compiler.warmUp(this.shipped);
  }

  // Builds with the compile worker: `units` compiled from `texts` (the editor's texts unless
  // given), the rest linked from the site's objects. Resolves with the worker's reply.
  compile(units, texts = new Map(this.paths.map((path) => [path, this.text(path)])), options = {}) {
    return this.compiler.compile(units, texts, options);
  }

  // Every unit of the program compiled here from the shipped sources, and linked: the very bytes
  // the site ships, when the page's compiler and commands are the site build's.
  async compileEverything() {
    const reply = await this.compile(this.build.units, this.shipped);
    if (!reply.ok) throw new Error(reply.message ?? reply.messages.map((m) => m.output).join("\n"));
    return reply.wasm;
  }

  fragmentOr(edit, otherwise) {
    return this.links.fragmentOr(edit, otherwise);
  }

  patch() {
    return this.links.patch();
  }

  // Back to the shipped sources and program; the kept edit is forgotten, a build in progress ended.
  async reset() {
    this.compiler.cancel("reset");
    this.edits.forget();
    this.setTexts({});
    this.showMessages([]);
    this.links.shareOut.hidden = true;
    await this.flow.reset();
    this.say("Back to the shipped sources and program.");
  }

  // What the page's tests and benchmarks read.
  get runs() {
    return this.flow.runs;
  }

  get timings() {
    return this.flow.timings;
  }

  get worker() {
    return this.compiler.worker;
  }

  get compilerLoaded() {
    return this.compiler.loaded;
  }

  get warmedUp() {
    return this.compiler.warmedUp;
  }

  // The bound on a build's time for each unit it compiles (a test shortens it).
  get compileLimitMs() {
    return this.compiler.limitMs;
  }

  set compileLimitMs(ms) {
    this.compiler.limitMs = ms;
  }
}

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
