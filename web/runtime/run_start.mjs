// How a run's program is started, the same wherever one is: the program page's canvas and the
// program beside it (web/study/study.mjs's Run), the compare page's two, an embed's, and the
// unseen canvas a GIF is drawn on (web/gif/save_gif.mjs). A run's description says which program
// (its module, and for a tweak build the values its table was last given), how its frames are
// paced (the link's step, or the clock of a timed program) and on what step, and where it starts;
// started from the same description, the GIF of a dragged program is the dragged program.
import { compileModule, start } from "./host.mjs";
import { LINK_STEP_MS } from "./rates.mjs";

// One compiled module per program's wasm (a URL, bytes or a module), shared by every start of it.
const compiled = new Map();
export function moduleOf(program) {
  if (!compiled.has(program.wasm)) compiled.set(program.wasm, compileModule(program.wasm));
  return compiled.get(program.wasm);
}

// The program of a site's entry (the study-config's { name, timed, wasm }), its module at the
// entry's address against `base` (the page's).
export function siteProgram(entry, base) {
  return { name: entry.name, timed: entry.timed, wasm: new URL(entry.wasm, base).href, tweaks: null };
}

// The pace of programs run together: the clock's when every one of them is timed, else the
// link's step a frame.
export function paceOf(programs) {
  return programs.every((program) => program.timed) ? "clock" : "frames";
}

// The values a program's tweak table starts with: those last given to the module it runs, if any.
function tweakValues(program) {
  return program.tweaks && program.tweaks.module === program.wasm ? program.tweaks.values : null;
}

// Starts a run on `canvas`: { program: { name, wasm, timed, tweaks: { module, values } or null },
// pace (the program's own by default), stepMs, paused, seekTo (a frame to go to, paused), readings
// (the clock main and each frame to seekTo read, from a link; null: the step's), args }.
// Resolves with the runtime's instance (web/runtime/host.mjs) once main has run.
export async function startRun(canvas, { program, pace = paceOf([program]), stepMs = LINK_STEP_MS, paused = false,
  seekTo = null, readings = null, args = [] }) {
  const wasm = await moduleOf(program);
  return start({ canvas, wasm, name: program.name, args, pace, stepMs, paused, seekTo, readings,
    tweaks: tweakValues(program) });
}
