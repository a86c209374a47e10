// Run and the way back: the units an edit touches compiled, the new module started in the page's
// canvas (the running program goes on while compiling, and if the edit does not compile), what
// became of it said in the status line; after a failure, Back to the last program that ran.
import { linkProblems } from "./diagnostics.mjs";
import { button, make } from "./dom.mjs";
import { factsOf } from "./program_facts.mjs";

// What the status line says when a build was ended before it finished.
const STOPPED = {
  cancelled: () => "Compiling was cancelled; the program that was running goes on.",
  time: (limitMs) => `Compiling took longer than ${limitMs / 1000} s, the most a build may take here, and was ` +
    "stopped; the program that was running goes on.",
};

export class RunFlow {
  // `editor`: the composition (editor.mjs): the texts, the compile client, the messages, the
  // session's flags and the status line; `bridge`: the page's running program (page_bridge.mjs).
  constructor(editor, bridge) {
    this.editor = editor;
    this.bridge = bridge;
    this.lastGood = null;   // { wasm, fragment, facts } of the last edit that ran (null: the shipped program)
    this.running = null;    // the bytes of the module the page was last given to run (null: the shipped program)
    this.ranToken = null;   // the Run whose "ran a while" may still make it the last good one
    this.linkFrame = null;  // the frame a link or the page's address names, for the first Run
    this.runs = 0;          // Runs finished, whatever their outcome (the tests wait on it)
    this.timings = [];      // { units, compileMs, firstFrameMs } of each run, for the benchmark
    this.canvasNote = null;
    this.shippedFacts = {
      pool: document.getElementById("facts-pool")?.textContent ?? "",
      primitive: document.getElementById("facts-primitive")?.textContent ?? "",
    };
    this.runButton = button("editor-run", "Run", "Compile your edit and run it here (Ctrl+Enter)", () => editor.run());
    this.cancelButton = button("editor-cancel", "Cancel", "Stop compiling; the running program goes on",
      () => editor.compiler.cancel("cancelled"));
    this.cancelButton.hidden = true;
    this.compareButton = button("editor-compare-button", "Compare with the last program that ran",
      "The program that ran before this one, beside it at the same frame", () => this.toggleCompare());
    this.compareButton.setAttribute("aria-pressed", "false");
    this.compareButton.disabled = true;
    this.failure = make("div", { id: "editor-failure", className: "editor-failure", hidden: true },
      make("p", { id: "editor-failure-text" }), button("editor-restore", "Back to the last program that ran", "",
        () => this.restore()));
    this.failure.setAttribute("role", "alert");
    bridge.onFailure((message) => this.failed(message));
  }

  // The bar's Run and Cancel as the session has them: a build under way holds Run; a Run's may be
  // cancelled.
  showSession({ building }) {
    this.runButton.disabled = building !== null;
    this.cancelButton.hidden = building !== "run";
  }

  // The frame the next Run opens its program at (a link's, or the page address's), or null.
  openAt(frame) {
    this.linkFrame = frame;
  }

  // The edit kept in this browser, run as the page opens (at the frame its address names, if any).
  runKept(frame) {
    this.openAt(frame);
    this.editor.say("Compiling your kept edit; the shipped program runs until it is ready…");
    this.markCanvas("The shipped program: your kept edit is compiling.");
    return this.editor.run();
  }

  // Run: compiles the units the edit touches and starts the new module in the canvas.
  async run() {
    const editor = this.editor;
    if (editor.session.building !== null) return;
    editor.edits.keep();
    const pressed = performance.now();
    const edit = editor.edited();
    const units = editor.build.unitsFor(editor.shipped, new Map(Object.entries(edit)));
    editor.setSession({ building: "run" });
    this.failure.hidden = true;
    editor.edits.running(edit);
    try {
      let wasm = null;
      let compileMs = 0;
      if (units.length) {
        editor.say(`Compiling ${units.join(", ")}…`);
        // An edit keeps its functions' names, so a trap in it says where it happened.
        const reply = await editor.compile(units, undefined, { names: true });
        compileMs = reply.ms;
        if (reply.type === "failed") {
          editor.say(`The compiler failed: ${reply.message}`);
          this.stillShipped("was not compiled: press Run");
          return;
        }
        if (reply.type === "stopped") {
          if (reply.why !== "reset") editor.say(STOPPED[reply.why](editor.compiler.limitMs * units.length));
          if (reply.why === "reset") this.markCanvas(null);
          else this.stillShipped("was not compiled: press Run");
          return;
        }
        editor.showMessages(reply.messages);
        if (!reply.ok) {
          const missing = linkProblems(reply.messages.filter(({ unit }) => unit === null).map(({ output }) => output).join("\n"));
          if (missing.length) {
            editor.prependOutput(missing.map(({ text }) => text).join("\n"));
            editor.say(`Your edit did not link: ${missing.map(({ name }) => name).join(", ")} ` +
              `${missing.length === 1 ? "is" : "are"} not in this page (see below). The program that was running goes on.`);
            this.stillShipped("did not link");
            return;
          }
          const errors = editor.messageCount("error");
          editor.say(`${errors || "Some"} error${errors === 1 ? "" : "s"}: your edit did not compile, and the program ` +
            "that was running goes on.");
          this.stillShipped("did not compile");
          return;
        }
        wasm = reply.wasm;
      } else {
        editor.showMessages([]);
      }
      editor.say(units.length ? "Starting your edit…" : "Starting the shipped program…");
      // A link's edit opens at the frame its link names, as the sender saw it.
      const frame = this.linkFrame;
      this.linkFrame = null;
      // The edit's sources explain a failure in it by its own lines.
      const started = await this.bridge.run(wasm, frame, null, (path) => edit[path] ?? editor.shipped.get(path) ?? null);
      this.running = wasm;
      this.markCanvas(null);
      if (!started.ok) {
        this.failed(started.message);
        return;
      }
      const facts = units.length ? factsOf(edit[editor.build.page] ?? editor.shipped.get(editor.build.page),
        this.shippedFacts) : this.shippedFacts;
      this.showFacts(facts);
      this.compareButton.disabled = !this.bridge.canCompare;
      const fragment = units.length ? await editor.fragmentOr(edit, "") : "";
      this.bridge.linkFragment = fragment;
      // "Back" comes to this edit only once it has run a while without failing (and Reset forgets it).
      const token = (this.ranToken = {});
      started.ran.then((ran) => {
        if (ran && this.ranToken === token) this.lastGood = wasm ? { wasm, fragment, facts } : null;
      });
      const firstFrameMs = performance.now() - pressed;
      this.timings.push({ units, compileMs, firstFrameMs });
      const warnings = editor.messageCount();
      editor.say(units.length
        ? `Running your edit: ${units.length} unit${units.length > 1 ? "s" : ""} compiled, first frame ` +
          `${(firstFrameMs / 1000).toFixed(2)} s after Run` +
          `${warnings ? `, ${warnings} warning${warnings > 1 ? "s" : ""}` : ""}.` +
          (fragment ? "" : " It is too large for a link: Link to this frame gives no edit.") +
          (editor.session.unkept ? " Your own edit could not be set aside in this browser's storage: it stays the kept " +
            "one, and this edit is not kept." : "")
        : "Running the shipped program.");
    } finally {
      editor.setSession({ building: null });
      this.runs += 1;
    }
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
    this.editor.say("");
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
    const editor = this.editor;
    this.failure.hidden = true;
    editor.say("Starting the last program that ran…");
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
    const kept = Object.keys(editor.edited()).length ? " Your edit is still here to mend and run again." : "";
    editor.say(this.lastGood
      ? `Running the last edit that ran.${kept}`
      : `Running the shipped program: no edit of yours has run here without failing.${kept}`);
  }

  // Reset: the shipped program in the canvas, and no edit to come back to.
  async reset() {
    this.lastGood = null;
    this.running = null;
    this.ranToken = null;
    this.showFacts(this.shippedFacts);
    this.failure.hidden = true;
    this.bridge.linkFragment = "";
    await this.bridge.run(null);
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
}
