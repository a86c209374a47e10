// The number literals of a source a reader may drag while the program runs, the text a drag
// gives them, and the source of the tweak build: those literals turned into reads from a table
// in the module's memory, which the page's runtime writes before the program's main runs.
import { parser } from "@lezer/cpp";

export const TABLE_HEADER = ".tweak/table.h";  // repo-relative path of the table's header, included in every unit
const TABLE_EXPORT = "tweak_table";     // the module's export that gives the table's address
const TABLE = "particlesTweakTable";
const INT_MAX = 2147483647;

// A decimal literal as typed: whole digits, a point and its digits, an exponent, a suffix.
const FLOATING = /^(\d*)(\.)(\d*)([eE][+-]?\d+)?([fF]?)$|^(\d+)()()([eE][+-]?\d+)([fF]?)$/;
const INTEGER = /^(0|[1-9]\d*)$/;

// The calls whose result the compiler works out itself from a literal argument: pow(x, 2.0)
// becomes x * x, sin(0.5) a constant; read from memory the same call gives other last bits.
const FOLDED_CALL = /(^|::)(pow|exp|exp2|log|log2|log10|sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|cbrt|hypot|fmod)f?$/;

// Where in the syntax a literal is a value the compiler needs while compiling.
const FIXED_PLACES = {
  ArrayDeclarator: "it is an array size",
  TemplateArgumentList: "it is a template argument",
  StaticAssertDeclaration: "it is in a static_assert",
  Enumerator: "it is an enumerator's value",
  BitfieldClause: "it is a bit-field's width",
};

// What a name used in one of those places is there, for a reader ("the size of the array
// particles"); `array` names the array an ArrayDeclarator declares.
const NAME_PLACES = {
  ArrayDeclarator: (array) => `the size of the array ${array}`,
  TemplateArgumentList: () => "a template argument",
  StaticAssertDeclaration: () => "checked by a static_assert",
  Enumerator: () => "an enumerator's value",
  BitfieldClause: () => "a bit-field's width",
  CaseStatement: () => "a case label",
};
const FIXED_WHEN = "which is fixed when the program is compiled";

// The parts of a literal's text: its kind ("int", "float" or "double") or null for a literal
// that is not plain decimal (hexadecimal, octal, an integer suffix, a digit separator).
function literalParts(text) {
  if (INTEGER.test(text)) return { kind: "int", whole: text, point: "", fraction: "", exponent: "", suffix: "" };
  const m = FLOATING.exec(text);
  if (!m) return null;
  const [whole, point, fraction, exponent, suffix] = m[1] !== undefined ? m.slice(1, 6) : m.slice(6, 11);
  if (!whole && !fraction) return null;
  return { kind: suffix ? "float" : "double", whole, point, fraction, exponent: exponent ?? "", suffix };
}

// The float nearest the decimal `digits` × 10^`power` (ties to the even significand), as the
// compiler rounds a float literal: once, from the exact decimal. Rounding to a double first and
// then to a float rounds twice, and is off by one unit where the decimal is just short of (or just
// past) halfway between two floats while the double it reads as is not.
const FLOAT_BITS = 24;          // the significand's bits, the leading one with them
const FLOAT_LOWEST_BIT = -149;  // the exponent of the smallest subnormal's one bit
const FLOAT_TOP = 128;          // 2^128 is past the largest float

const bitLength = (n) => (n === 0n ? 0 : n.toString(2).length);

function nearestFloat(digits, power) {
  if (digits === 0n) return 0;
  // Far out of the float's range (and past what exact arithmetic should be asked): 0 or infinite.
  const magnitude = digits.toString().length + power;
  if (magnitude < -50) return 0;
  if (magnitude > 40) return Infinity;
  // The value is n / d exactly.
  const n = power >= 0 ? digits * 10n ** BigInt(power) : digits;
  const d = power >= 0 ? 1n : 10n ** BigInt(-power);
  // The exponent of the significand's lowest bit: the quotient has FLOAT_BITS bits, or fewer when subnormal.
  let e = Math.max(bitLength(n) - bitLength(d) - FLOAT_BITS, FLOAT_LOWEST_BIT);
  for (;;) {
    const [num, den] = e >= 0 ? [n, d << BigInt(e)] : [n << BigInt(-e), d];
    const q = num / den;
    if (bitLength(q) > FLOAT_BITS) {
      e += 1;
      continue;
    }
    if (bitLength(q) < FLOAT_BITS && e > FLOAT_LOWEST_BIT) {
      e -= 1;
      continue;
    }
    const twice = 2n * (num - q * den);
    const up = twice > den || (twice === den && (q & 1n) === 1n);
    const significand = Number(up ? q + 1n : q);  // up to 2^24: still exact
    return bitLength(BigInt(significand)) + e > FLOAT_TOP ? Infinity : significand * 2 ** e;
  }
}

// The value the program reads for literal `text`, as the compiler makes it: an int's; a double's
// (JavaScript's reading of a decimal is the nearest double); a float's, the nearest float.
export function literalValue(text) {
  const parts = literalParts(text);
  if (parts.kind === "int") return Number(text);
  if (parts.kind === "double") return Number(`${parts.whole || "0"}.${parts.fraction || "0"}${parts.exponent}`);
  const power = Number(parts.exponent.slice(1) || "0") - parts.fraction.length;
  return nearestFloat(BigInt(`${parts.whole}${parts.fraction}` || "0"), power);
}

// `text` moved by `steps` in its last digit, written as a reader would type it: the same digits
// after the point, exponent and suffix. Never below zero (a literal has no sign); null when the
// literal cannot move that way.
export function stepLiteral(text, steps) {
  const parts = literalParts(text);
  if (!parts) return null;
  const digits = BigInt(`${parts.whole}${parts.fraction}` || "0") + BigInt(steps);
  if (digits < 0n) return null;
  const scale = parts.fraction.length;
  const padded = digits.toString().padStart(scale + 1, "0");
  let whole = padded.slice(0, padded.length - scale);
  if (whole === "0" && parts.whole === "" && scale > 0) whole = "";  // ".5" stays without its 0
  const fraction = padded.slice(padded.length - scale);
  const stepped = `${whole}${parts.point}${fraction}${parts.exponent}${parts.suffix}`;
  if (parts.kind === "int" && Number(stepped) > INT_MAX) return null;
  return stepped === text ? null : stepped;
}

// The name a call expression calls: "std::pow" for std::pow(x, 2.0).
function calleeOf(call, text) {
  const callee = call.firstChild;
  return callee ? text.slice(callee.from, callee.to).replace(/\s+/g, "") : "";
}

// Why the literal at `node` cannot be a value read while the program runs, from its place in the
// syntax tree; null when nothing there says so (the tweak build may still find a reason).
function fixedBySyntax(node, text) {
  const parts = literalParts(text.slice(node.from, node.to));
  if (!parts) return "only plain decimal numbers can be dragged";
  if (parts.kind === "int" && Number(text.slice(node.from, node.to)) > INT_MAX) return "it is too large for an int";
  if (node.parent?.name === "CaseStatement") return "it is a case label";
  for (let up = node.parent; up && !/Statement$|^Declaration$|^FunctionDefinition$/.test(up.name); up = up.parent) {
    if (up.name === "CallExpression" && FOLDED_CALL.test(calleeOf(up, text))) {
      return `it is in the arguments of ${calleeOf(up, text)}, which the compiler may work out while compiling`;
    }
  }
  for (let up = node.parent; up; up = up.parent) {
    if (FIXED_PLACES[up.name]) return FIXED_PLACES[up.name];
  }
  return null;
}

// The declaration a literal initialises (outside a function): the names it declares, and where
// its word constexpr is, if it has one (a use of one of the names elsewhere may need a constant).
function declarationOf(node, text) {
  for (let up = node.parent; up; up = up.parent) {
    if (up.name === "FunctionDefinition" || up.name === "LambdaExpression" || up.name === "CompoundStatement") return null;
    if (up.name !== "Declaration" && up.name !== "FieldDeclaration") continue;
    let word = null;
    const names = [];
    for (let child = up.firstChild; child; child = child.nextSibling) {
      if (child.name === "constexpr") word = child.from;
      const declarator = child.name === "InitDeclarator" ? child.firstChild : null;
      const name = declarator ? text.slice(declarator.from, declarator.to) : "";
      if (/^[A-Za-z_]\w*$/.test(name)) names.push(name);
    }
    return { at: word, names };
  }
  return null;
}

// The line (from 1) of each offset of `text`.
function lineFinder(text) {
  const lineStarts = [0];
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) lineStarts.push(i + 1);
  return (at) => {
    let low = 0;
    let high = lineStarts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (lineStarts[middle] <= at) low = middle;
      else high = middle - 1;
    }
    return low + 1;
  };
}

// The names `text` (the file `path`) uses where the compiler needs a value while compiling:
// Map name -> what it is there, for a reader ("the size of the array particles (p.cpp, line 9),
// which is fixed when the program is compiled"). The first use of a name is the one said.
export function namesFixedIn(text, path) {
  const found = new Map();
  const lineOf = lineFinder(text);
  parser.parse(text).iterate({
    enter(ref) {
      if (!/^(Identifier|TypeIdentifier|FieldIdentifier)$/.test(ref.name)) return;
      const node = ref.node;
      const name = text.slice(node.from, node.to);
      if (found.has(name)) return;
      for (let up = node.parent; up && up.name !== "FunctionDefinition"; up = up.parent) {
        const place = NAME_PLACES[up.name];
        if (!place) continue;
        let array = "";
        if (up.name === "ArrayDeclarator") {
          // The array's own name comes before its "[": only what is inside the brackets sizes it.
          const bracket = text.indexOf("[", up.from);
          if (node.from < bracket) continue;
          let declared = up.firstChild;
          while (declared?.name === "ArrayDeclarator") declared = declared.firstChild;
          array = declared ? text.slice(declared.from, declared.to) : "";
        }
        if (up.name === "CaseStatement" && node.parent !== up) break;
        const where = path ? `${path}, line ${lineOf(node.from)}` : `line ${lineOf(node.from)}`;
        found.set(name, `${place(array)} (${where}), ${FIXED_WHEN}`);
        break;
      }
    },
  });
  return found;
}

// The number literals of `text`: [{ ordinal, from, to, text, line, fixed, declaration, names }],
// in order (`ordinal` counts them); `fixed` says why one is not offered, null for one the tweak
// build tries; `declaration` is its constexpr declaration ({ at, names }), `names` those its
// declaration declares. `fixedNames` (from namesFixedIn, of this file and the others) are the
// names whose value the compiler needs: a number that is one of them is not offered either.
export function literalsOf(text, fixedNames = namesFixedIn(text)) {
  const found = [];
  const lineOf = lineFinder(text);
  parser.parse(text).iterate({
    enter(ref) {
      if (ref.name !== "Number") return;
      const node = ref.node;
      const declared = declarationOf(node, text);
      const names = declared?.names ?? [];
      const fixedName = names.find((name) => fixedNames.has(name));
      found.push({
        ordinal: found.length, from: node.from, to: node.to, text: text.slice(node.from, node.to), line: lineOf(node.from),
        fixed: fixedBySyntax(node, text) ?? (fixedName ? `it is ${fixedName}, ${fixedNames.get(fixedName)}` : null),
        declaration: declared?.at != null ? { at: declared.at, names } : null, names,
      });
    },
  });
  return found;
}

// The number of `literals` that `at` (an offset of `text`) is next to, on its line, at most
// `reach` characters off, when it is in or just after none: the one a cursor there was meant for.
export function literalNear(literals, text, at, reach = 2) {
  const line = (offset) => text.lastIndexOf("\n", offset - 1);
  const near = literals.filter(({ from, to }) => line(from) === line(at) && (from - at <= reach && from > at || at - to <= reach && at > to));
  return near.sort((a, b) => Math.min(Math.abs(a.from - at), Math.abs(a.to - at)) - Math.min(Math.abs(b.from - at), Math.abs(b.to - at)))[0] ?? null;
}

// The literal of `literals` that `at` (an offset) is in or just after.
export function literalAt(literals, at) {
  return literals.find(({ from, to }) => at >= from && at <= to) ?? null;
}

// `text` with each literal of `chosen` (from literalsOf) read from the table at its index in
// `chosen`, as the type its literal has; a constexpr declaration that initialises one of them is
// made const, as a value read at run time cannot be constexpr. Lines stay where they are.
export function rewritten(text, chosen) {
  const edits = chosen.map((literal, index) => ({
    from: literal.from, to: literal.to,
    insert: `static_cast<${literalParts(literal.text).kind}>(${TABLE}[${index}])`,
  }));
  const words = new Set(chosen.filter(({ declaration }) => declaration).map(({ declaration }) => declaration.at));
  for (const at of words) edits.push({ from: at, to: at + "constexpr".length, insert: "const" });
  edits.sort((a, b) => b.from - a.from);
  let out = text;
  for (const { from, to, insert } of edits) out = out.slice(0, from) + insert + out.slice(to);
  return out;
}

// The header every unit of the tweak build includes first: the table with the literals' values
// as typed (`texts`), and the function whose export gives its address. Each unit defines both
// weakly; the link keeps one.
export function tableHeader(texts) {
  return [
    "// The values of the literals being tweaked: the page's runtime writes them before main runs.",
    'extern "C" {',
    `__attribute__((weak)) double ${TABLE}[${Math.max(1, texts.length)}] = {${texts.join(", ") || "0"}};`,
    `__attribute__((weak, used, export_name("${TABLE_EXPORT}"))) double* ${TABLE}At() { return ${TABLE}; }`,
    "}",
    "",
  ].join("\n");
}

// What clang says where a value must be known while compiling (and not of a typing slip).
const NEEDS_CONSTANT = /constant|constexpr|template argument|array|case value|narrow|static_assert|bit-field|enumerator/i;

// What the line a message names does with the number, for a reader, from clang's words about the
// build that reads it from a table (which are about that build's text, not the reader's).
const USES = [
  [/array/i, "sets the size of an array"],
  [/template argument/i, "is a template argument"],
  [/case value/i, "is a case label"],
  [/static_assert/i, "is checked by a static_assert"],
  [/bit-field/i, "sets a bit-field's width"],
  [/enumerator/i, "sets an enumerator's value"],
  [/narrow/i, "is put into a smaller type in braces", "which is checked when the program is compiled"],
  [/./, "is needed as a constant"],
];

// The literals of `chosen` (each with its `path`) that the compiler's `messages` ({ path, line,
// severity, text }) blame, where they say a value must be known while compiling: one on a line a
// message names, or one whose constexpr declaration declares a name used on that line
// (`lineText(path, line)` gives a line's text). Returns a Map literal -> why, for a reader.
export function blamed(chosen, messages, lineText) {
  const out = new Map();
  const errorsFirst = [...messages].sort((a, b) => (a.severity === "note") - (b.severity === "note"));
  for (const message of errorsFirst) {
    if (message.path === null || message.severity === "warning" || !NEEDS_CONSTANT.test(message.text)) continue;
    const [, use, tail = FIXED_WHEN] = USES.find(([words]) => words.test(message.text));
    const line = lineText(message.path, message.line) ?? "";
    for (const literal of chosen) {
      if (out.has(literal)) continue;
      const here = literal.path === message.path && literal.line === message.line;
      const name = here ? null : literal.declaration?.names.find((n) => new RegExp(`\\b${n}\\b`).test(line));
      if (!here && !name) continue;
      const subject = here ? "it" : `it is ${name}, and ${name}`;
      out.set(literal, `${subject} ${use} (${message.path}, line ${message.line}), ${tail}`);
    }
  }
  return out;
}

// `text` with every literal of `literals` (from literalsOf) written "#": what stays the same
// while only numbers are dragged.
export function shapeOf(text, literals = literalsOf(text)) {
  let out = "";
  let at = 0;
  for (const { from, to } of literals) {
    out += `${text.slice(at, from)}#`;
    at = to;
  }
  return out + text.slice(at);
}
