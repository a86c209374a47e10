// The worker's study tools: the pool inspector (inspect.mjs: the pool's description, a pick, the
// picked particle's record and trail) and the draw list (draw_list.mjs), each idle until the page
// opens it. Each request that needs the paused frame drawn again has it drawn from a snapshot, so
// the program's state stays.
import { PoolInspector, TRAIL_FRAMES } from "./inspect.mjs";
import { DrawList } from "./draw_list.mjs";
import { machine } from "./machine.mjs";
import { answer, answerAfterTrip, redraw, redrawable, scheduler } from "./scheduler.mjs";

const post = (message) => self.postMessage(message);
export const inspector = new PoolInspector(post);
export const drawList = new DrawList(post);
export { TRAIL_FRAMES };

export const tools = {
  // Opened on a paused frame it has not kept, the inspector has the frames so far drawn again to
  // keep the last of them (and a trail).
  inspect(message) {
    const reply = (value) => answer(message.id, { frame: machine.frame, ...value });
    const again = () => {
      if (machine.ended || machine.frame === 0) inspector.noFrame();
      else if (scheduler.paused && !scheduler.seek) redraw(TRAIL_FRAMES);
    };
    const value = inspector.handle(message, reply, again);
    if (value !== "later") reply(value ?? {});
    if (message.op === "open" && message.open && inspector.frames.length === 0) again();
  },
  // open (the paused frame is drawn again, recorded), close (the whole frame shown again), show
  // the frame up to draw `index` (drawn again, the answer once it is on the canvas).
  draws(message) {
    const paused = redrawable();
    if (message.op === "open") {
      drawList.open = true;
      if (paused) redraw();
    } else if (message.op === "close") {
      drawList.open = false;
      if (drawList.shown !== null && paused) redraw();
      drawList.shown = null;
    } else if (message.op === "show" && drawList.list && scheduler.paused && !machine.ended
               && drawList.list.frame === (scheduler.seek ? scheduler.seek.target : machine.frame)) {
      drawList.show(message.index, message.id);
      redraw();
      return;
    }
    if (message.op === "open" || message.op === "close") answerAfterTrip(message.id, { value: () => null });
    else answer(message.id, null);
  },
};
