// The editor's hold on the page's running program (the study driver's run, web/study/study.mjs):
// starts a module in the page's canvas and says how it went. Each program runs in a worker of the
// page runtime that owns the canvas, so one that hangs or traps is ended and its canvas replaced,
// and the page stays responsive.
//
// A tweak build (tweak.mjs) reads some of its numbers from a table in its memory: it is started
// with their values, and given new ones it plays again to the frame the page is on.
//
// A program that fails in a frame stays at the frame before it, which the page keeps working on;
// one that fails in main, or hangs, is ended and its canvas replaced.
//
// A program started here comes to the moment the reader was studying: the frame the page was on,
// paused if it was paused. Beside it the page can show the program that ran before, at the same
// frame and under the same controls.

import { besideSlot } from "./compare_view.mjs";
import { lineLookup } from "./wasm_lines.mjs";
import { faultKind, faultPlace } from "../runtime/fault.mjs";
import { MEMORY_LIMIT_MIB } from "../facts.mjs";

// A module offset's line of our sources ({ file, line }, the file from the repository's root), from
// the line table an edit is compiled with; null where there is none.
function sourceLines(wasm) {
  const lookup = lineLookup(wasm);
  return (offset) => {
    const at = lookup(offset);
    return at && at.file.startsWith("/src/") ? { file: at.file.slice("/src/".length), line: at.line } : null;
  };
}

const STDERR_KEPT = 5;  // the program's last lines on stderr kept to explain how it stopped
// A trap with the memory grown this close to the limit is a failed allocation, whatever called
// abort after it: the largest allocation that fails can be no larger than what is left.
const MEMORY_FULL_SHARE = 0.9;

// Where the trap happened, for a reader: "in f (file, line n), called from g" (empty when the
// module has no names); `lineAt` gives the source line of a module offset, where it is known.
function placeOf(places = [], lineAt = () => null) {
  const said = places.map(({ name, offset }) => {
    const at = lineAt(offset);
    return at ? `${name} (${at.file}, line ${at.line})` : name;
  });
  return said.length ? ` in ${said.join(", called from ")}` : "";
}

const RAN_FRAMES = 100;  // frames a program draws without failing before it counts as one that ran
const RAN_LOOK_MS = 250; // ms between two looks at how far it has come

// What a stopped program's runtime said, put for a reader: what happened, and the likely cause.
// `sourceOf` gives the text of one of the program's files (by its path from the repository's
// root), for a failed check's line.
function describe(program, how, stderr, lineAt, sourceOf = () => null) {
  const said = stderr.length ? ` It last wrote: “${stderr.join(" ")}”` : "";
  if (how.unresponsive) {
    return `Your ${program} stopped answering: a frame did not finish within a few seconds (an endless loop?), ` +
      `so it was ended.${said}`;
  }
  if (how.exit !== undefined) return `Your ${program} ended with status ${how.exit}.${said}`;
  const where = how.inMain || (how.inMain === undefined && !how.frame) ? "before it drew its first frame"
    : `while drawing frame ${(how.frame ?? 0) + 1}`;
  const place = placeOf(how.places, lineAt);
  const line = how.fault ? sourceOf(how.fault.file)?.split("\n")[how.fault.line - 1] ?? null : null;
  // A failed check names its own place where the module has no names to say it.
  const trap = how.fault ? faultKind(how.fault, line) + (place ? "" : ` (${faultPlace(how.fault)})`)
    : how.trap.replace(/^RuntimeError: /, "");
  const memoryFull = (how.memoryBytes ?? 0) >= MEMORY_FULL_SHARE * MEMORY_LIMIT_MIB * 1024 * 1024;
  if (memoryFull || stderr.some((line) => /bad_alloc|out of memory/i.test(line))) {
    return `Your ${program} ran out of memory ${where}${place}: it asked for more than the ${MEMORY_LIMIT_MIB} MiB ` +
      `a program may have here, and was stopped.${said}`;
  }
  const cause = /unreachable/.test(trap)
    ? " (it called abort(), or reached code the compiler marked as never reached)"
    : /out of bounds/.test(trap)
      ? " (it read or wrote outside its memory, as an index out of range does)"
      : "";
  return `Your ${program} stopped ${where}${place}: ${trap}${cause}.${said}`;
}

// The bridge for `program`'s page, whose study driver is `study`. run(wasm, frame) starts `wasm`
// (bytes; null for the shipped program) in the page's canvas at `frame` (null: the frame the page
// is on, running on from there if it was running), and resolves with { ok: true, ran } once it has
// drawn its first frame, or { ok: false, message } when it stopped first. `ran` resolves true once
// the program has drawn RAN_FRAMES frames without failing (in this start or a restart of the
// page's), false if it fails or another run comes first. A program that stops later is reported
// to the callback given to onFailure. compare(on) shows the program that ran before beside it.
export function bridgeToPage(program, study) {
  let shipped = null;  // the shipped program's URL, as the page first started it
  let failure = () => {};
  let generation = 0;
  let settle = null;   // one last look at whether the previous run has run, before the next starts
  let current = null;   // the module running in the page's canvas (null: the shipped program)
  let previous = null;  // the one that ran before it, once a Run has started another
  let beside = null;    // the Run of the previous program while the two are compared
  let pair = null;      // the canvases side by side while they are compared (compare_view.mjs)
  const tweaksOf = new WeakMap();  // a tweak build's module -> the values its table was last given
  // A run's program of `module`: a tweak build's with the values it last ran with.
  const programOf = (program, module) => ({
    ...program, wasm: module, tweaks: tweaksOf.has(module) ? { module, values: tweaksOf.get(module) } : null,
  });

  return {
    onFailure(callback) {
      failure = callback;
    },

    // What the page's "Link to this frame" adds to its address: the running edit's fragment.
    set linkFragment(fragment) {
      study.linkFragment = fragment;
    },

    // Whether there is a program that ran before the one running, to compare with.
    get canCompare() {
      return previous !== null;
    },

    get comparing() {
      return beside !== null;
    },

    // Shows the previous program beside the running one (or, with `on` false, no longer), both
    // brought to the frame the page is on.
    async compare(on) {
      if (on === this.comparing || (on && previous === null)) return;
      const frame = study.frame > 0 ? study.frame : null;
      const live = !study.paused;
      if (on) {
        pair = besideSlot(study.runs[0].slot);
        beside = study.addRun(programOf(study.runs[0].program, previous), pair.slot);
      } else {
        study.removeRun(beside);
        beside = null;
        pair.remove();
        pair = null;
      }
      await study.startAt(frame, live);
    },

    // The module running in the page's canvas.
    get running() {
      return study.runs[0].program.wasm;
    },

    // New values for the table of the tweak build running in the canvas: it plays again from its
    // start to the frame it is on or going to (and runs on if it was running). Resolves with that
    // frame once it is on the canvas; null when the program is not there to take them.
    async tweak(values) {
      const run = study.runs[0];
      if (run.failed || !run.instance) return null;
      tweaksOf.set(run.program.wasm, values);
      run.program = programOf(run.program, run.program.wasm);
      // Answered once the frame it came to is on the canvas.
      const there = await run.send("tweak", values);
      return run.failed ? null : there;
    },

    // `frame`: a frame to open the program at, paused, as a link to it does; null for the frame
    // the page is on, paused if it is paused. `tweaks`: the values of a tweak build's table.
    // `sourceOf`: the text of a file the module was built from, by its path, to explain a failure.
    async run(wasm, frame = null, tweaks = null, sourceOf = undefined) {
      const run = study.runs[0];
      shipped ??= run.program.wasm;
      settle?.();
      const mine = ++generation;
      let module;
      try {
        module = wasm ? await WebAssembly.compile(wasm) : shipped;
      } catch (error) {
        return { ok: false, message: `The compiled module is not one the browser takes: ${error.message}` };
      }
      const here = frame ?? (study.frame > 0 && !run.failed && !run.halt ? study.frame : null);
      const live = frame === null && !study.paused;
      const before = run.program.wasm;
      if (tweaks) tweaksOf.set(module, tweaks);
      run.program = programOf(run.program, module);
      if (beside) beside.program = programOf(beside.program, before);
      const start = await study.startAt(here, live);
      if (!start.ok) {
        return { ok: false, message: `Your edit did not start: ${start.why || "the page runtime gave no reason"}.` };
      }

      const instance = run.instance;
      const stderr = [];
      const heard = (line) => {
        stderr.push(line);
        if (stderr.length > STDERR_KEPT) stderr.shift();
      };
      instance.on("output", ({ lines }) => {
        for (const [stream, text] of lines) if (stream === "stderr") heard(text);
      });
      let ranDone;
      const ran = new Promise((resolve) => {
        ranDone = resolve;
      });
      // Whether the program has come RAN_FRAMES frames without failing; the answer once it is sure.
      const look = (last = false) => {
        const ours = run.program.wasm === module && !run.failed && !run.halt;  // a restart of the page's runs it too
        if (ours && run.frame >= RAN_FRAMES) ranDone(true);
        else if (last || mine !== generation || !ours) ranDone(false);
        else return;
        clearInterval(watching);
      };
      const watching = setInterval(look, RAN_LOOK_MS);
      settle = () => look(true);
      return new Promise((resolve) => {
        let started = false;
        const stopped = (how) => {
          if (mine !== generation || run.instance !== instance) return;
          // A failure in a frame leaves the worker at the frame before; any other is ended, whatever
          // it is doing, and a fresh canvas takes its place.
          ranDone(false);
          clearInterval(watching);
          study.stopped(run, { end: !how.kept });
          const message = describe(program, how, stderr, wasm ? sourceLines(wasm) : undefined, sourceOf);
          if (started) failure(message);
          else resolve({ ok: false, message });
        };
        instance.addEventListener("state", ({ detail }) => {
          if (!started && detail.frame >= 1) {
            started = true;
            if (module !== current) {
              previous = current ?? shipped;
              current = module;
            }
            resolve({ ok: true, ran });
          }
        });
        instance.on("ended", stopped);  // heard even when it stopped (in main, say) before anyone listened
      });
    },
  };
}
