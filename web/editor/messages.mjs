// The compiler's messages in the editor: each file's shown as a block under the line it names
// (a StateField of the file's state), read from clang's output with the page's notes added where
// native clang would say more (compiler_notes.mjs).
import { StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, WidgetType } from "@codemirror/view";
import { declarationsOf, noteFor } from "./compiler_notes.mjs";
import { parseDiagnostics } from "./diagnostics.mjs";
import { make } from "./dom.mjs";

// The messages of the file a state holds, in place of those it showed.
export const setMessages = StateEffect.define();

class MessageWidget extends WidgetType {
  constructor(message) {
    super();
    this.message = message;
  }
  eq(other) {
    return other.message === this.message;
  }
  toDOM() {
    const { severity, line, column, text, detail } = this.message;
    const box = make("div", { className: `editor-message editor-${severity}` },
      make("strong", { textContent: `${severity} ` }), `line ${line}:${column}: ${text}`);
    if (detail.length) box.append(make("pre", { textContent: detail.join("\n") }));
    box.setAttribute("role", severity === "error" ? "alert" : "note");
    return box;
  }
}

export const messageField = StateField.define({
  create: () => Decoration.none,
  update(decorations, transaction) {
    decorations = decorations.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (!effect.is(setMessages)) continue;
      const doc = transaction.state.doc;
      const ranges = effect.value
        .filter((m) => m.line >= 1 && m.line <= doc.lines)
        .map((m) => [doc.line(m.line), m]);
      decorations = Decoration.set(ranges.flatMap(([line, m]) => [
        Decoration.line({ class: `editor-line-${m.severity}` }).range(line.from),
        Decoration.widget({ widget: new MessageWidget(m), block: true, side: 1 }).range(line.to),
      ]), true);
    }
    return decorations;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The compiler's `outputs` ([{ unit, output }]) read for `build`, the texts of its files given by
// `textOf(path)` for each of `paths`: { byPath (path -> messages), first (the one to show first,
// an error where there is one), loose (the lines that name no line of ours, as they came) }.
export function readMessages(outputs, build, paths, textOf) {
  const all = outputs.flatMap(({ output }) => parseDiagnostics(output, (file) => build.repoPath(file)));
  for (const message of all) message.detail = message.detail.map((line) => line.replaceAll(`${build.root}/`, ""));
  addNotes(all, paths, textOf);
  const byPath = new Map();
  for (const message of all) {
    if (message.path === null) continue;
    if (!byPath.has(message.path)) byPath.set(message.path, []);
    byPath.get(message.path).push(message);
  }
  const first = all.find((m) => m.path !== null && m.severity === "error") ?? all.find((m) => m.path !== null) ?? null;
  // What names no line of ours (the linker's messages, a system header's) is shown as it came.
  const loose = outputs.filter(({ unit }) => unit === null).map(({ output }) => output.trim());
  loose.push(...all.filter((m) => m.path === null).map((m) => `${m.severity}: ${m.text}`));
  return { byPath, first, loose };
}

// Under each error of ours that native clang would say more of (a typo's "did you mean", a
// library name's header), the page's own note saying so.
function addNotes(messages, paths, textOf) {
  const errors = messages.filter((m) => m.path !== null && m.severity === "error");
  if (!errors.length) return;
  const declared = { names: [], members: new Map() };
  for (const path of paths) {
    const { names, members } = declarationsOf(textOf(path), path);
    declared.names.push(...names);
    for (const [record, fields] of members) declared.members.set(record, [...(declared.members.get(record) ?? []), ...fields]);
  }
  for (const message of errors) {
    const line = paths.includes(message.path) ? textOf(message.path).split("\n")[message.line - 1] : "";
    const note = noteFor(message, line, declared);
    if (note) message.detail.unshift(`note: ${note}`);
  }
}
