// The page runtime's protocol: every message between the page side (host.mjs, one method a
// request, of the request's name) and the worker (worker.mjs, one handler a request).
//
// Requests, page to worker. Each is answered by exactly one reply, { type: "reply", id, value },
// once it is done: a request that shows a frame (a step, a move, a pause, a tweak, a resize)
// replies once that frame is on the canvas (a display refresh has passed since it was drawn).
// A request to a program that has ended replies at once, with what there is.
//
//   request         carries                                   its reply's value
//   start           module, canvas, name, args, pace, stepMs,  null once main has run (a trip to
//                   paused, moveTo, readings, tweaks           `moveTo` goes on: its end is a state's `arrived`)
//   ping            -                                         null (the worker's message loop is alive)
//   run             -                                         the state, running
//   pause           -                                         the state once the paused frame is on the canvas
//   step            -                                         the state once the next frame is on the canvas
//   speed           speed (one of SPEEDS)                     the state
//   moveTo          frame                                     the state once that frame is on the canvas, paused
//   framePixels     frame                                     { frame, width, height, pixels }: that frame drawn
//                                                             again and read (rows bottom up), or null
//   cancel          -                                         the state, the trip stopped where it was
//   tweak           values (a tweak build's table)            { frame } once the frame it played to is on the
//                                                             canvas; null if the program ended first
//   resize          width, height                             the state once the frame is on the canvas at that size
//   readings        frame                                     the clock main and frames 1..frame read, whole ms
//   inspect         op: open (open, particle), choose          op's answer ({ frame, ... }: pool, pick's index or why)
//                   (particle), hover (over), heard, pick
//                   (x, y), pool (of)
//   draws           op: open, close, show (index)             null; show's: the draw's vertices once on the canvas
//   context         -                                         the context's attributes, size, viewport, lost
//   loseContext     -                                         true
//   restoreContext  -                                         true
//
// Events, worker to page, for what happens by itself:
//
//   event    carries
//   state    frame, paused, speed, seeking, fps, work and snapshot figures, presented, still,
//            failing, offStep, furthest; `arrived` (frames, ms) when a start's trip came to its
//            frame; `cancelled` when a trip was stopped. Sent once a refresh while running.
//   output   lines as [stream, text, frame], dropped, droppedFrames, fresh (output.mjs)
//   ended    exit (status) or trap (text, places, fault, memoryBytes, inMain), frame, kept: kept,
//            the program failed in a frame's display and the worker stays at the frame before it
//   inspect  the pool's description (pool, problem), the picked particle's record and trail
//   draws    a frame's draws, while the draw list is open (draw_list.mjs)

// Each request's name, as the host's method and the worker's handler are named.
export const REQUESTS = Object.freeze([
  "start", "ping", "run", "pause", "step", "speed", "moveTo", "framePixels", "cancel", "tweak", "resize",
  "readings", "inspect", "draws", "context", "loseContext", "restoreContext",
]);

const known = new Set(REQUESTS);

// A request's message: its name, its number (the reply's id) and what it carries.
export function request(name, id, fields = {}) {
  if (!known.has(name)) throw new Error(`no request is called ${name}`);
  return { ...fields, type: name, id };
}

export function reply(id, value = null) {
  return { type: "reply", id, value };
}

// The page side's requests waiting for their replies: each is settled once, by its own reply, or
// with `value` by settleAll() when the worker is gone.
export class Replies {
  constructor() {
    this.next = 1;
    this.waiting = new Map();
  }

  // A number for a new request, and the promise its reply settles.
  open() {
    const id = this.next++;
    const answered = new Promise((resolve) => this.waiting.set(id, resolve));
    return { id, answered };
  }

  // A reply from the worker: true if it answered a request still waiting.
  settle({ id, value }) {
    const resolve = this.waiting.get(id);
    if (!resolve) return false;
    this.waiting.delete(id);
    resolve(value);
    return true;
  }

  settleAll(value = null) {
    for (const resolve of this.waiting.values()) resolve(value);
    this.waiting.clear();
  }

  get size() {
    return this.waiting.size;
  }
}
