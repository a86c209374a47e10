// Completion in the editor: the names the program's own files use (the page of choices, the
// effect, the frame) and the GL and GLU calls the immediate-mode layer takes, read from the
// layer's own sources as the page shows them (a definition at the start of a line).
import { EditorState } from "@codemirror/state";

const LAYER_DEFINITION = /^(?:const GLubyte\*|GLboolean|GLenum|GLint|GLuint|void) (glu?[A-Z]\w*)\(/gm;
const NAME = /\b[A-Za-z_]\w{2,}\b/g;  // a name worth offering: three characters or more
const KEYWORDS = new Set(("alignas alignof auto bool break case catch char class const constexpr continue default " +
  "delete double else enum explicit extern false float for goto if inline int long namespace new noexcept nullptr " +
  "operator private protected public return short signed sizeof static struct switch template this throw true try " +
  "typedef typename union unsigned using virtual void volatile while include pragma once define").split(" "));

// The text without its comments and string literals, whose words are no names of the program.
function code(text) {
  return text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*|"(?:\\.|[^"\\\n])*"/g, " ");
}

// [{ label, type, detail }] for `texts` (Map path -> text of every file the page shows).
export function completionsOf(texts) {
  const gl = new Set();
  const own = new Set();
  for (const [path, text] of texts) {
    if (path.startsWith("portable-gl/")) {
      for (const [, name] of text.matchAll(LAYER_DEFINITION)) gl.add(name);
    } else {
      for (const [name] of code(text).matchAll(NAME)) if (!KEYWORDS.has(name)) own.add(name);
    }
  }
  for (const name of gl) own.delete(name);
  return [
    ...[...gl].sort().map((label) => ({ label, type: "function", detail: "GL call the page takes" })),
    ...[...own].sort().map((label) => ({
      label,
      type: /^k[A-Z]/.test(label) ? "constant" : /^[A-Z]/.test(label) ? "type" : "variable",
    })),
  ];
}

// The editor extension offering `options` for the word before the cursor.
export function completion(options) {
  const source = (context) => {
    const word = context.matchBefore(/\w+/);
    if (!word || (word.from === word.to && !context.explicit)) return null;
    return { from: word.from, options, validFor: /^\w*$/ };
  };
  return EditorState.languageData.of(() => [{ autocomplete: source }]);
}
