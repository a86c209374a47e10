// The page runtime's worker: one program instance on the canvas it owns (an OffscreenCanvas),
// driven by the host's requests (protocol.mjs, whose table lists them). This module only
// dispatches; the rooms do the work, each with its own state:
//   machine.mjs      the instance, its imports (GLUT, WebGL, WASI), the tweak table, snapshots
//   scheduler.mjs    live frames, steps, trips to a frame, the moment kept before a failure
//   gl_context.mjs   the GL context put back for a new instance, lost and restored
//   study_tools.mjs  the pool inspector and the draw list
import { contextFacts, loseContext, restoreContext, watchContext } from "./gl_context.mjs";
import { freshClock, guarded, instantiate, machine } from "./machine.mjs";
import { reply } from "./protocol.mjs";
import { beginTicks, connect, moves, openAt, redraw, redrawable, report, scheduler } from "./scheduler.mjs";
import { tools } from "./study_tools.mjs";

const answer = (id, value = null) => self.postMessage(reply(id, value));

const handlers = {
  ...moves,
  ...tools,
  ping({ id }) {
    answer(id);
  },
  start(message) {
    connect();
    scheduler.paused = Boolean(message.paused);
    watchContext(message.canvas, () => {
      if (redrawable()) {
        redraw();  // the paused frame again, on the new context
        return;
      }
      guarded(() => machine.instance.exports.runtime_context_restored());
      report();
    });
    const opened = message.moveTo !== undefined && message.moveTo !== null;
    instantiate({
      module: message.module, canvas: message.canvas, name: message.name, args: message.args ?? [],
      tweaks: message.tweaks ?? null,
      clock: freshClock({ pace: message.pace, stepMs: message.stepMs, opened, readings: opened ? message.readings ?? null : null }),
    });
    machine.clock.resume(performance.now());
    answer(message.id);
    if (opened) openAt(message.moveTo);
    beginTicks();
    report();
  },
  // What main and frames 1 to `frame` read of the clock, whole ms, for a link to that frame.
  readings({ frame, id }) {
    answer(id, machine.clock.readings(Math.min(frame, machine.clock.furthest)));
  },
  context({ id }) {
    answer(id, contextFacts());
  },
  loseContext({ id }) {
    answer(id, loseContext());
  },
  restoreContext({ id }) {
    answer(id, restoreContext());
  },
};

// What the program printed while answering a request (a reshape, a step) goes at once.
self.onmessage = (event) => {
  handlers[event.data.type]?.(event.data);
  machine.output.flush();
};
