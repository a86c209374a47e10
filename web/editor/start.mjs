// The editor's way into a program's page: a small script that offers "Edit" and loads the
// editor (CodeMirror and our code, a few hundred kB) only when it is wanted, or at once when a
// kept edit or a link's edit is waiting.
import { keptEdit } from "./storage.mjs";
import { bridgeToPage } from "./page_bridge.mjs";
import { study } from "../study/program_page.mjs";
import { asksForEdit } from "../study/address.mjs";

const root = document.getElementById("editor");
const program = JSON.parse(document.getElementById("study-config").textContent).programs[0].name;
const kept = keptEdit(program);

let opening = null;  // the editor's start, once asked for

function open() {
  opening ??= start();
  return opening;
}

async function start() {
  root.textContent = "Opening the editor…";
  // The highlighted sources the page was built with give way to the editor's.
  for (const part of document.querySelectorAll("#panels > :not(#editor)")) part.hidden = true;
  try {
    const { openEditor } = await import("./editor.mjs");
    // The page's study driver runs the program the editor restarts.
    window.sourceEditor = await openEditor(root, { program, kept, bridge: bridgeToPage(program, study) });
  } catch (error) {
    for (const part of document.querySelectorAll("#panels > :not(#editor)")) part.hidden = false;
    root.replaceChildren(Object.assign(document.createElement("p"), {
      className: "status", textContent: `The editor could not start: ${error.message}`,
    }));
  }
}

if (kept || asksForEdit(location.hash)) {
  open();
} else {
  const button = Object.assign(document.createElement("button"), {
    type: "button", id: "editor-open", textContent: "Edit the sources and run them here",
  });
  button.onclick = open;
  root.replaceChildren(button);
}
