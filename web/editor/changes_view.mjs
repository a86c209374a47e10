// "What changed": each edited file against the shipped one, its removed lines above the added ones
// (@codemirror/merge), shown while the reader has it open and drawn again as the edit changes.
import { basicSetup, EditorView } from "codemirror";
import { cpp } from "@codemirror/lang-cpp";
import { unifiedMergeView } from "@codemirror/merge";
import { EditorState } from "@codemirror/state";
import { oneDark } from "@codemirror/theme-one-dark";
import { button, make } from "./dom.mjs";

export class ChangesView {
  // `shipped`: Map path -> the shipped text; `edited()`: the files that differ from it ({ path: text }).
  constructor(shipped, edited) {
    this.shipped = shipped;
    this.edited = edited;
    this.views = [];
    this.button = button("editor-changes", "What changed", "Your edit against the shipped sources", () => this.toggle());
    this.element = make("section", { id: "editor-what-changed", className: "editor-what-changed", hidden: true });
  }

  toggle() {
    this.element.hidden = !this.element.hidden;
    this.button.setAttribute("aria-pressed", String(!this.element.hidden));
    this.refresh();
  }

  // Drawn again for the edit as it stands, while it is open.
  refresh() {
    if (this.element.hidden) return;
    const files = this.edited();
    this.views.forEach((view) => view.destroy());
    this.views = [];
    const parts = [make("h3", { textContent: "What changed" })];
    if (!Object.keys(files).length) parts.push(make("p", { textContent: "Nothing yet: the sources are as shipped." }));
    for (const [path, text] of Object.entries(files)) {
      const box = make("div", { className: "editor-diff" });
      box.dataset.file = path;
      const view = new EditorView({
        parent: box,
        state: EditorState.create({
          doc: text,
          extensions: [basicSetup, cpp(), oneDark, EditorState.readOnly.of(true), EditorView.editable.of(false),
            unifiedMergeView({ original: this.shipped.get(path), mergeControls: false })],
        }),
      });
      this.views.push(view);
      parts.push(make("h4", { textContent: path }), box);
    }
    this.element.replaceChildren(...parts);
  }
}
