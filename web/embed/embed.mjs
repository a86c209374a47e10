// The embedded program (embed.html): the program the address names, on a canvas that fills the
// frame it is embedded in and follows its size, paused at the address's frame if it names one,
// with a play/pause control and a link to the program's full page at the frame shown (with the
// clock a timed run read, as the full page's own links carry it). The address's other study
// parameters (the inspector's `particle`, say) go on to the full page.
import { fullPageLink, parseClocks, parseFrame, parseProgram } from "../study/address.mjs";
import { LINK_STEP_MS } from "../runtime/rates.mjs";
import { Run, Study } from "../study/study.mjs";
import { siteProgram } from "../runtime/run_start.mjs";

const config = JSON.parse(document.getElementById("study-config").textContent);
const slot = document.getElementById("canvas-slot-a");
const play = document.getElementById("embed-play");
const pageLink = document.getElementById("embed-page");
const messageLine = document.getElementById("embed-message");

function showMessage(text) {
  messageLine.textContent = text ?? "";
  messageLine.hidden = !text;
}

// The canvas's size: all the frame leaves it above the bar, in CSS pixels, as the GLUT window's.
function slotSize() {
  return [Math.max(1, Math.floor(slot.clientWidth)), Math.max(1, Math.floor(slot.clientHeight))];
}

const name = parseProgram(location.search);
const fullPage = (page, frame, clock) => fullPageLink(page, location.search, frame, clock);
const program = config.programs.find((entry) => entry.name === name);
if (!program) {
  const shown = name === null ? "no program" : `${JSON.stringify(name.length > 20 ? name.slice(0, 20) + "…" : name)} is not one of our programs`;
  showMessage(`Nothing to show: ${shown}. The link needs ?program=particles01 to particles${String(config.programs.length).padStart(2, "0")}.`);
  play.disabled = true;
} else {
  document.title = `${program.name} · Particles`;
  const run = new Run(siteProgram(program, location.href), slot);
  // The first start takes its size from the canvas the slot holds: one of the frame's size.
  const first = document.createElement("canvas");
  [first.width, first.height] = slotSize();
  slot.replaceChildren(first);
  run.canvas = first;

  const page = `${program.name}.html`;
  // The full page's link to the paused frame of a run whose clock a link carries: the readings
  // come from the worker, once for each frame paused at (until then the link is to the live page).
  let clocked = { key: null, href: page, note: null };
  const study = new Study([run], () => {
    const stopped = study.paused || study.busy !== null;
    play.textContent = stopped ? "▶" : "❚❚";
    play.setAttribute("aria-label", stopped ? "Play" : "Pause");
    play.disabled = Boolean(run.failed);
    const frame = study.paused && !study.busy ? study.frame : null;
    let note = null;
    if (frame !== null && study.clockLinked(frame)) {
      const key = `${study.generation} ${frame}`;
      if (clocked.key !== key) {
        clocked = { key, href: page, note: null };
        study.linkClocks(frame).then(({ clocks, tooLong }) => {
          if (clocked.key !== key) return;
          clocked.href = fullPage(page, frame, clocks[0]);
          clocked.note = tooLong.length === 0 ? null
            : `The full page's link replays ${frame} frames on the ${LINK_STEP_MS} ms step (this run's clock is too long for a link): its picture will differ.`;
          study.changed();
        });
      }
      pageLink.href = clocked.href;
      note = clocked.note;
    } else {
      pageLink.href = fullPage(page, frame);
    }
    pageLink.textContent = `${program.name} ↗`;
    showMessage([study.message, note].filter(Boolean).join(" ") || null);
  });
  play.addEventListener("click", () => study.togglePause());

  let size = slotSize();
  new ResizeObserver(() => {
    const now = slotSize();
    if (now[0] === size[0] && now[1] === size[1] || !run.instance) return;
    size = now;
    study.resize(0, ...now);
  }).observe(slot);

  const { frame, message } = parseFrame(location.search);
  study.message = message;
  window.study = study;  // for a reader's console, and for the browser tests
  study.busy = "starting";  // until the link's clock is read
  parseClocks(location.search, frame).then((clocks) => {
    study.message = [message, clocks.message].filter(Boolean).join(" ") || null;
    return study.open(frame, clocks.readings);
  }).then(() => {
    // a resize while starting went to no instance yet
    const now = slotSize();
    if (now[0] !== size[0] || now[1] !== size[1]) {
      size = now;
      study.resize(0, ...now);
    }
  });
}
