// The embedded program (embed.html): the program the address names, on a canvas that fills the
// frame it is embedded in and follows its size, paused at the address's frame if it names one,
// with a play/pause control and a link to the program's full page at the frame shown. The
// address's other study parameters (the inspector's `particle`, say) go on to the full page.
import { parseFrame } from "../study/link_params.mjs";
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

const asked = new URLSearchParams(location.search);
const name = asked.get("program");

// The full page's address: its frame, when one is shown paused, after the rest the embed was given.
function fullPage(page, frame) {
  const params = new URLSearchParams(asked);
  params.delete("program");
  params.delete("frame");
  if (frame !== null) params.set("frame", String(frame));
  const query = params.toString();
  return query ? `${page}?${query}` : page;
}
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

  const study = new Study([run], () => {
    const stopped = study.paused || study.busy !== null;
    play.textContent = stopped ? "▶" : "❚❚";
    play.setAttribute("aria-label", stopped ? "Play" : "Pause");
    play.disabled = Boolean(run.failed);
    const page = `${program.name}.html`;
    pageLink.href = fullPage(page, study.paused && !study.busy ? study.frame : null);
    pageLink.textContent = `${program.name} ↗`;
    showMessage(study.message);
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
  study.open(frame).then(() => {
    // a resize while starting went to no instance yet
    const now = slotSize();
    if (now[0] !== size[0] || now[1] !== size[1]) {
      size = now;
      study.resize(0, ...now);
    }
  });
}
