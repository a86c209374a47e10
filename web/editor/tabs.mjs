// The editor's file tabs: those a reader may change first, then those shown read-only. The tabs
// are one stop of the Tab key (the file shown); the arrow keys, Home and End go from file to file,
// as in any list of tabs. Which file is shown is the view's (editor_state.mjs: fileOf); the tabs
// show it, and ask `choose(path)` to show another.
import { make } from "./dom.mjs";

export class FileTabs {
  constructor(paths, editable, choose) {
    this.element = make("div", { className: "editor-tabs" });
    this.element.setAttribute("role", "tablist");
    this.element.setAttribute("aria-label", "Files");
    this.buttons = new Map();  // path -> its tab
    for (const [label, mayEdit] of [["Yours to change:", true], ["Read-only:", false]]) {
      const group = paths.filter((path) => editable(path) === mayEdit);
      if (group.length) this.element.append(make("span", { className: "editor-group", textContent: label }));
      for (const path of group) {
        const tab = make("button", { type: "button", textContent: path, className: "editor-tab" });
        tab.dataset.file = path;
        tab.setAttribute("role", "tab");
        if (!mayEdit) tab.title = "Shown as the program was built: not for changing here";
        tab.onclick = () => choose(path);
        this.element.append(tab);
        this.buttons.set(path, tab);
      }
    }
    this.element.addEventListener("keydown", (event) => {
      const order = [...this.buttons.keys()];
      const at = order.indexOf(event.target.dataset?.file);
      if (at < 0) return;
      const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0,
        End: order.length - 1 }[event.key];
      if (to === undefined) return;
      event.preventDefault();
      const path = order[(to + order.length) % order.length];
      choose(path);
      this.buttons.get(path).focus();
    });
  }

  // The tab of `path` as the one selected.
  select(path) {
    for (const [tabPath, tab] of this.buttons) {
      tab.setAttribute("aria-selected", String(tabPath === path));
      tab.tabIndex = tabPath === path ? 0 : -1;
    }
  }

  // The tabs of the files `has(path)` holds for marked with `className`, the others not.
  mark(className, has) {
    for (const [path, tab] of this.buttons) tab.classList.toggle(className, has(path));
  }
}
