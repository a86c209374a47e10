// The page's side of the compile worker (compile_worker.mjs): builds asked for and answered by
// id, the compiler's download shown while a build waits on it, the bound on a build's time, and
// the warm-up build that starts a kept compiler before the reader's first Run.
import { COMPILER_DIR } from "../facts.mjs";
import { make } from "./dom.mjs";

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

export class CompileClient {
  // `build`: the program's build (program_build.mjs); `say(text)`: the editor's status line.
  constructor(build, say) {
    this.build = build;
    this.say = say;
    this.worker = null;
    this.requests = new Map();     // build id -> its resolve
    this.loaded = false;           // the worker has the compiler at hand
    this.warmedUp = false;         // the warm-up build has come back
    this.limitMs = COMPILE_LIMIT_MS;  // for each unit a build compiles
    this.units = 1;                // units the build under way compiles
    this.nextId = 1;
    this.timer = null;
    this.progress = make("progress", { id: "editor-progress", max: 1, value: 0, hidden: true });
  }

  worker_() {
    if (!this.worker) {
      this.worker = new Worker(new URL("../editor/compile_worker.js", import.meta.url), { type: "module" });
      this.worker.onmessage = ({ data }) => this.heard(data);
      // A worker that dies (out of memory, say) fails every build it had; the next Run starts another.
      this.worker.onerror = (event) => {
        event.preventDefault();
        this.end({ type: "failed", message: event.message || "the compile worker stopped" });
      };
    }
    return this.worker;
  }

  // Ends the worker, whatever it is doing, and answers each build it had with `reply`; the next
  // build starts another (the compiler comes again from the browser's cache).
  end(reply) {
    this.worker?.terminate();
    this.worker = null;
    this.loaded = false;
    this.progress.hidden = true;
    clearTimeout(this.timer);
    for (const [id, done] of this.requests) done({ ...reply, id });
    this.requests.clear();
  }

  // Cancel, Reset or the time bound: the build in progress is ended. `why` is "cancelled",
  // "reset" or "time".
  cancel(why) {
    if (this.requests.size) this.end({ type: "stopped", why });
  }

  // The bound on a build's time starts once the compiler is at hand.
  watch() {
    clearTimeout(this.timer);
    if (!this.requests.size) return;
    this.timer = setTimeout(() => this.cancel("time"), this.limitMs * this.units);
  }

  // With the compiler kept by the browser (a Run on another page, or an earlier visit), the worker
  // starts when the editor opens and builds the page's own program once, unseen: a new worker's
  // first build takes seconds more than its next ones (the compiler's start, its code compiled as
  // it is first called), and the reader's first Run is then a next one.
  async warmUp(shipped) {
    if (this.worker || !(await compilerKept()) || this.worker) return;
    const job = this.build.job([this.build.page], shipped, { names: true });
    this.worker_().postMessage({ type: "build", id: WARM_UP_ID, ...job });
  }

  heard(data) {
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
      this.loaded = true;
      this.watch();
      if (waiting) this.say("Compiling…");
    } else {
      const done = this.requests.get(data.id);
      this.requests.delete(data.id);
      done?.(data);
    }
  }

  // `units` compiled from `texts` (Map path -> text), the rest linked from the site's objects.
  // Resolves with the worker's reply.
  compile(units, texts, options = {}) {
    const id = this.nextId++;
    const job = this.build.job(units, texts, options);
    return new Promise((resolve) => {
      this.requests.set(id, (reply) => {
        clearTimeout(this.timer);
        resolve(reply);
      });
      this.units = Math.max(1, units.length);
      this.worker_().postMessage({ type: "build", id, ...job });
      if (this.loaded) this.watch();
    });
  }
}
