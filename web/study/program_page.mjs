// A program's page: its canvas under the study controls, opened live or at the frame its link names
// (on the clock its link carries, if it carries one).
// The page's own facts (program name, files, kind) come from its study-config block.
import { wireControls, linkForPage } from "./controls.mjs";
import { parseClocks, parseFrame } from "./address.mjs";
import { OutputPanel } from "./output_panel.mjs";
import { Run, Study } from "./study.mjs";
import { wireGifForm } from "../gif/save_gif.mjs";
import { Inspector } from "./inspector.mjs";
import { DrawListPanel } from "./draw_list.mjs";
import { siteProgram } from "../runtime/run_start.mjs";
import "./terms.mjs";  // the note on the page's words, open or folded

const config = JSON.parse(document.getElementById("study-config").textContent);
const program = config.programs[0];
const run = new Run(siteProgram(program, location.href), document.getElementById("canvas-slot-a"));
let show = () => {};
let inspector = null;
let drawList = null;
export const study = new Study([run], (current) => {
  show(current);
  // The output as it stood at the frame shown, or at the frame a seek is going to; all of it once
  // the program has stopped.
  const stopped = current.runs.some((each) => each.failed);
  current.output?.at(stopped ? Infinity : Math.min(...current.runs.map((each) => each.state.seeking?.target ?? each.frame)));
  inspector?.update();
  drawList?.update();
});
// The link to a frame of an edited program carries its edit too (set by web/editor/).
study.linkFragment = "";
study.output = new OutputPanel(document.getElementById("output"));
const pageLink = linkForPage(`${program.name}.html`);
inspector = new Inspector(study, run, program.name);
drawList = new DrawListPanel(study, run, inspector.stage);
show = wireControls(study, (at, clocks) => inspector.withPick(pageLink(at, clocks)) + study.linkFragment);
const { frame, message } = parseFrame(location.search);
study.message = message;
window.study = study;  // for a reader's console and the browser tests (the editor imports it)
wireGifForm(study);
window.inspector = inspector;
window.drawList = drawList;
study.busy = "starting";  // until the link's clock is read
parseClocks(location.search, frame).then((clocks) => {
  study.message = [message, clocks.message].filter(Boolean).join(" ") || null;
  study.open(frame, clocks.readings);
});
