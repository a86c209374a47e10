// The controls of a study page: buttons, keys and readout wired to a Study. The buttons and the
// readout are in the page from the start; this module only gives them their work.
import { frameLink } from "./address.mjs";
import { LINK_STEP_MS } from "../runtime/rates.mjs";

const READOUT_EVERY_MS = 250;  // ms between readout refreshes while running

// Elements the page is built with, by id.
function byId(id) {
  return document.getElementById(id);
}

// Typing into a field keeps its own keys; everything else on the page (the timeline's bar
// included) hears Space, ".", "," and Home.
function typing(target) {
  if (target instanceof HTMLInputElement && target.type === "range") return false;
  return target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
}

const SHIFT_FRAMES = 10;  // frames a key moves with Shift held

// What the link's note says of the clocks it carries (`clocks` and `tooLong` from Study.linkClocks).
function clockNote(frame, clocks, tooLong, runs) {
  if (tooLong.length > 0) {
    return `${tooLong.join(" and ")} read${tooLong.length === 1 ? "s" : ""} its own clock, and the readings up to frame ${frame}`
      + ` are too many for a link: the link replays ${frame} frames on the ${LINK_STEP_MS} ms step, and the picture`
      + ` it shows will differ from this one.`;
  }
  const carried = runs.filter((run, i) => clocks[i]).map((run) => run.program.name);
  if (carried.length === 0) return "";
  return `It carries the clock ${carried.join(" and ")} read up to frame ${frame}, so it shows this picture.`;
}

// Wires the page's controls to `study`; `linkFor(frame, clocks)` gives the address of one frame
// of this page (with the runs' clocks, encoded, where a link carries them).
export function wireControls(study, linkFor) {
  const pause = byId("study-pause");
  const step = byId("study-step");
  const back = byId("study-back");
  const restart = byId("study-restart");
  const link = byId("study-link");
  const linkOut = byId("study-link-out");
  const linkNote = byId("study-link-note");
  let linking = 0;  // the last click's number: an earlier click's link, made later, is not shown
  const speedButtons = [...document.querySelectorAll("button[data-speed]")];
  const timeline = byId("study-timeline");
  let lastReadout = 0;
  let dragging = false;  // the reader holds the timeline's bar: the page does not move it under them

  pause.addEventListener("click", () => study.togglePause());
  step.addEventListener("click", () => study.step());
  back.addEventListener("click", () => study.stepBack(1));
  restart.addEventListener("click", () => study.restart());
  for (const button of speedButtons) {
    button.addEventListener("click", () => study.setSpeed(Number(button.dataset.speed)));
  }
  const showLink = (frame, clocks = [], tooLong = []) => {
    const href = new URL(linkFor(frame, clocks), location.href).href;
    const anchor = linkOut.querySelector("a");
    anchor.href = href;
    anchor.textContent = href;
    linkNote.textContent = clockNote(frame, clocks, tooLong, study.runs);
    linkOut.hidden = false;
  };
  link.addEventListener("click", async () => {
    const click = ++linking;
    study.pause();
    if (!study.clockLinked(study.frame)) {
      showLink(study.frame);
      return;
    }
    // A timed run's readings come from its worker, once the pause has left every run on one frame.
    linkOut.hidden = true;
    await study.idle();
    const frame = study.frame;
    const { clocks, tooLong } = await study.linkClocks(frame);
    if (click === linking) showLink(frame, clocks, tooLong);
  });

  // The timeline: each value the bar passes is a frame to show, as soon as the one before is shown.
  timeline.addEventListener("input", () => study.moveTo(Number(timeline.value)));
  timeline.addEventListener("pointerdown", () => {
    dragging = true;
  });
  for (const type of ["pointerup", "pointercancel"]) {
    document.addEventListener(type, () => {
      dragging = false;
    });
  }

  document.addEventListener("keydown", (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey || typing(event.target)) return;
    const frames = event.shiftKey ? SHIFT_FRAMES : 1;
    if (event.key === " ") {
      event.preventDefault();  // pauses or resumes wherever the focus is: no focused button is pressed, no page scrolls
      study.togglePause();
    } else if (event.code === "Period") {
      event.preventDefault();
      if (frames === 1) study.step();
      else study.stepBack(-frames);
    } else if (event.code === "Comma") {
      event.preventDefault();
      study.stepBack(frames);
    } else if (event.key === "Home") {
      event.preventDefault();  // the bar's own Home would do the same; the page does not scroll
      study.moveTo(1);
    }
  });

  return function show(current) {
    const now = performance.now();
    // A program that trapped, exited or hung has no worker left: it no longer runs, paused or not.
    const stopped = current.runs.some((run) => run.failed || !run.instance);
    // A program that failed in a frame stays at the frame before it: there it has stopped.
    const halted = current.paused && current.runs.some((run) => run.halt && run.frame === run.halt.frame - 1);
    if (!current.paused && !current.busy && !stopped && now - lastReadout < READOUT_EVERY_MS) return;
    lastReadout = now;
    pause.textContent = current.paused ? "Resume" : "Pause";
    pause.setAttribute("aria-pressed", String(current.paused));
    step.disabled = Boolean(current.busy);
    back.disabled = Boolean(current.busy) || current.frame <= 1;
    pause.textContent = current.busy && current.busy.startsWith("going to") ? "Stop here" : pause.textContent;
    for (const button of speedButtons) {
      button.setAttribute("aria-pressed", String(Number(button.dataset.speed) === current.speed));
    }
    byId("readout-frame").textContent = String(current.frame);
    const furthest = Math.max(current.furthest, current.frame, 1);
    timeline.max = String(furthest);
    if (!dragging) timeline.value = String(Math.max(current.frame, 1));
    timeline.setAttribute("aria-valuetext", `frame ${current.frame} of ${furthest}`);
    byId("timeline-end").textContent = furthest.toLocaleString("en");
    const fps = current.fps();
    byId("readout-fps").textContent = String(fps);
    byId("readout-fps-unit").textContent = fps === 1 ? "frame/s" : "frames/s";
    // The page's clock ticks in steps of 0.1 ms (no cross-origin isolation): work is shown to 0.1 ms.
    byId("readout-ms").textContent = current.runs
      .map((run) => (run.workMs === null ? "–" : run.workMs < 0.1 ? "< 0.1" : run.workMs.toFixed(1)))
      .join(" / ");
    const progress = current.progress && current.busy
      ? ` ${current.progress.frame.toLocaleString("en")} of ${current.progress.target.toLocaleString("en")}`
        + ` (${Math.floor((100 * current.progress.frame) / Math.max(current.progress.target, 1))} %; Pause stops here)`
      : "";
    byId("readout-state").textContent = current.busy ? `${current.busy}…${progress}`
      : stopped || halted ? "stopped" : current.paused ? "paused" : "running";
    const message = byId("study-message");
    message.textContent = current.message || "";
    message.hidden = !current.message;
  };
}

// The address of frame N of the page the reader is on (keeping the compare page's pair, and
// carrying the runs' clocks).
export function linkForPage(page, pair = null) {
  return (frame, clocks = []) => frameLink(page, frame, pair, clocks);
}
