// The compare page: two programs live side by side under one set of controls, and the lines in
// which their pages of choices differ. The pair comes from the link; the differences were found
// when the site was built, and the page fetches the pair's.
import { wireControls, linkForPage } from "./controls.mjs";
import { pairNamed, parseClocks, parseCompare, parseFrame } from "./address.mjs";
import { Run, Study } from "./study.mjs";
import { siteProgram } from "../runtime/run_start.mjs";

const config = JSON.parse(document.getElementById("study-config").textContent);
const programs = new Map(config.programs.map((program) => [program.name, program]));
const { a, b, message } = parseCompare(location.search, [...programs.keys()]);
const stage = document.getElementById("compare-stage");
const pickMessage = document.getElementById("compare-message");

if (message !== null) {
  pickMessage.textContent = message;
  pickMessage.hidden = false;
  stage.hidden = true;
  // The pickers keep whichever program the link did name rightly.
  for (const [key, name] of Object.entries(pairNamed(location.search, [...programs.keys()]))) {
    document.querySelector(`select[name=${key}]`).value = name;
  }
} else {
  start(programs.get(a), programs.get(b));
}

function start(first, second) {
  document.title = `${first.name} and ${second.name} side by side`;
  document.getElementById("compare-title").textContent = `${first.name} and ${second.name}`;
  for (const [key, program] of [["a", first], ["b", second]]) {
    const heading = document.getElementById(`compare-name-${key}`);
    const anchor = document.createElement("a");
    anchor.href = `${program.name}.html`;
    anchor.textContent = program.name;
    heading.replaceChildren(anchor);
    document.getElementById(`compare-what-${key}`).textContent = `${program.what} (${program.kind})`;
    document.querySelector(`select[name=${key}]`).value = program.name;
  }
  showDifference(first, second);

  const runs = [first, second].map((program, i) =>
    new Run(siteProgram(program, location.href), document.getElementById(i === 0 ? "canvas-slot-a" : "canvas-slot-b")));
  let show = () => {};
  const study = new Study(runs, (current) => show(current));
  show = wireControls(study, linkForPage("compare.html", { a: first.name, b: second.name }));
  const { frame, message: frameMessage } = parseFrame(location.search);
  study.message = frameMessage;
  window.study = study;  // for a reader's console, and for the browser tests
  study.busy = "starting";  // until the link's clocks are read
  parseClocks(location.search, frame, runs.length).then((clocks) => {
    study.message = [frameMessage, clocks.message].filter(Boolean).join(" ") || null;
    study.open(frame, clocks.readings);
  });
}

// The build's line groups for the pair (fetched: the site holds one file per pair), as rows:
// unchanged context, lines of a only, lines of b only.
async function showDifference(first, second) {
  const body = document.getElementById("diff-rows");
  document.getElementById("diff-files").textContent = `${first.file} → ${second.file}`;
  const response = await fetch(`study/pairs/${first.name}-${second.name}.json`);
  if (!response.ok) {
    document.getElementById("diff-files").textContent += " (the differences could not be loaded)";
    return;
  }
  const { a, b, groups } = await response.json();
  const lines = { a, b };
  if (groups.length === 0) {
    document.getElementById("diff-none").hidden = false;
    return;
  }
  for (const group of groups) {
    if (body.children.length > 0) addRow(body, "gap", "", "", "⋯", "");
    for (const [tag, i1, i2, j1, j2] of group) {
      if (tag === "equal") {
        for (let i = i1, j = j1; i < i2; ++i, ++j) addRow(body, "same", i + 1, j + 1, " ", lines.a[i]);
        continue;
      }
      for (let i = i1; i < i2; ++i) addRow(body, "only-a", i + 1, "", "−", lines.a[i]);
      for (let j = j1; j < j2; ++j) addRow(body, "only-b", "", j + 1, "+", lines.b[j]);
    }
  }
}

function addRow(body, kind, lineA, lineB, mark, text) {
  const row = body.insertRow();
  row.className = kind;
  for (const value of [lineA, lineB, mark, text]) row.insertCell().textContent = String(value);
}
