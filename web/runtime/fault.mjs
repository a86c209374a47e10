// What a failed null or bounds check said before it stopped the program (web/runtime/checks.cpp
// keeps it in the module's memory), read back after the trap and put in words for a reader.

const CHECKS = { 1: "null", 2: "bounds" };
// The null check's kinds of access, as the compiler numbers them.
const ACCESSES = ["read", "write", "reference", "member", "call", "construction"];
const SOURCE_ROOT = "/src/";  // where the compiler sees our tree (web/toolchain/clang.mjs)

function cString(bytes, at) {
  let end = at;
  while (end < bytes.length && bytes[end] !== 0) end++;
  return new TextDecoder().decode(bytes.subarray(at, end));
}

// The check that stopped the program, from the instance's memory: { check ("null" or "bounds"),
// access, file (from the repository's root), line, column, type, index (bounds only) }; null when
// no check failed (a module without the handlers, or another trap).
export function readFault(exports, memory) {
  const at = typeof exports?.runtime_fault === "function" ? exports.runtime_fault() : 0;
  if (!at || !memory) return null;
  const view = new DataView(memory.buffer);
  const bytes = new Uint8Array(memory.buffer);
  const word = (i) => view.getUint32(at + 4 * i, true);
  const check = CHECKS[word(0)];
  if (!check) return null;
  const file = cString(bytes, word(2));
  return {
    check,
    access: ACCESSES[word(1)] ?? "use",
    file: file.startsWith(SOURCE_ROOT) ? file.slice(SOURCE_ROOT.length) : file,
    line: word(3),
    column: word(4),
    type: cString(bytes, word(5)).replace(/^'(.*)'$/, "$1"),
    index: check === "bounds" ? view.getInt32(at + 24, true) * 2 ** 32 + word(7) : null,
  };
}

const ASSIGNED = /^(=(?!=)|[-+*/%&|^]=|<<=|>>=|\+\+|--)/;  // what follows a member that is written
const INCREMENTED = /(\+\+|--)\s*[\w:]+(\s*(->|\.)\s*\w+)*\s*(->|\.)\s*$/;  // ++q->x, before the member

// Whether the member at `column` (1-based, at its name) of `text` is written there: an assignment
// after it (past any further members and subscripts), or an increment before it.
function memberWritten(text, column) {
  let rest = text.slice(column - 1).replace(/^\w+/, "");
  for (let before = null; before !== rest;) {
    before = rest;
    rest = rest.replace(/^\s*(->|\.)\s*\w+/, "");
    if (/^\s*\[/.test(rest)) {
      let depth = 0;
      let i = rest.indexOf("[");
      for (; i < rest.length; i++) {
        if (rest[i] === "[") depth++;
        else if (rest[i] === "]" && --depth === 0) break;
      }
      rest = rest.slice(i + 1);
    }
  }
  return ASSIGNED.test(rest.trimStart()) || INCREMENTED.test(text.slice(0, column - 1));
}

// The array a subscript at `column` of `text` indexes, as the source names it (`particles`,
// `pool.items`), or null.
function arrayName(text, column) {
  const match = /^[A-Za-z_][\w:]*(\s*(->|\.)\s*[A-Za-z_]\w*)*/.exec(text.slice(column - 1));
  return match && /\s*\[/.test(text.slice(column - 1 + match[0].length)) ? match[0].replace(/\s+/g, "") : null;
}

// The kind of fault in a reader's words: "a write through a null pointer", "index 100 past the end
// of `particles`, 100 records". `line` is the text of the source line the check is on, where the
// page has it: it tells a member written from one read, and names the array.
export function faultKind(fault, line = null) {
  if (fault.check === "bounds") {
    const count = Number(/\[(\d+)\]/.exec(fault.type)?.[1]);
    const name = line === null ? null : arrayName(line, fault.column);
    const array = name ? `\`${name}\`` : `a \`${fault.type}\``;
    const side = fault.index < 0 ? "before the start of" : "past the end of";
    const records = Number.isFinite(count) ? `, ${count} record${count === 1 ? "" : "s"}` : "";
    return `index ${fault.index} ${side} ${array}${records}`;
  }
  switch (fault.access) {
    case "read":
      return "a read through a null pointer";
    case "write":
      return "a write through a null pointer";
    case "member":
      if (line === null) return "a read or a write through a null pointer";
      return memberWritten(line, fault.column) ? "a write through a null pointer" : "a read through a null pointer";
    case "call":
      return "a member function called on a null pointer";
    case "reference":
      return "a reference bound to a null pointer";
    default:
      return "a null pointer used";
  }
}

// Where the check is: "programs/particles08.cpp, line 19".
export function faultPlace(fault) {
  return `${fault.file}, line ${fault.line}`;
}
