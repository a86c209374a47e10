// What native clang adds to some of its errors and the page's compiler does not: the name a typo
// was meant for ("did you mean 'flightTime'?") and the standard header a library name needs.
// The page's clang (22, from @yowasp/clang) dropped the typo correction that ran while an
// expression was parsed, which made those of member names ("p.flighTime") and of many unqualified
// ones; no flag brings it back. The page finds the name among the declarations of the program's
// own files, and says the hint is its own.
import { parser } from "@lezer/cpp";

const OWN = "the page's hint: this compiler does not give it";

// The standard headers a learner's program most often forgets, and what each declares.
const HEADERS = {
  cstdio: "printf fprintf sprintf snprintf puts putchar fputs fflush scanf sscanf fopen fclose FILE stderr stdout",
  cmath: "sqrt sqrtf sin sinf cos cosf tan atan atan2 asin acos pow powf exp log log2 log10 floor ceil fabs fabsf " +
    "fmod round trunc hypot cbrt fmin fmax",
  cstdlib: "rand srand malloc calloc realloc free exit abort atoi atof RAND_MAX",
  cstring: "memcpy memset memmove strlen strcmp strcpy strncpy",
  cstdint: "int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t",
  vector: "vector", array: "array", string: "string to_string", algorithm: "min max clamp sort fill",
  iostream: "cout cerr endl", utility: "swap pair", memory: "unique_ptr make_unique shared_ptr",
  random: "mt19937 uniform_real_distribution uniform_int_distribution", numeric: "accumulate iota",
  functional: "function",
};
const HEADER_OF = new Map(Object.entries(HEADERS).flatMap(([header, names]) =>
  names.split(" ").map((name) => [name, `<${header}>`])));

// The syntax nodes whose identifier (their first, for an enumerator) is a name being declared.
const DECLARING = new Set(["InitDeclarator", "Declaration", "FunctionDeclarator", "ParameterDeclaration", "Enumerator",
  "ArrayDeclarator", "ReferenceDeclarator", "PointerDeclarator", "FieldDeclaration", "StructSpecifier",
  "ClassSpecifier", "UnionSpecifier", "EnumSpecifier", "AliasDeclaration", "TypeDefinition", "NamespaceDefinition"]);
const RECORD = /^(StructSpecifier|ClassSpecifier|UnionSpecifier)$/;

// The names `text` (file `path`) declares: { names: [{ name, path, line }], members: Map record's
// name -> [{ name, path, line }] of its fields and member functions }.
export function declarationsOf(text, path) {
  const names = [];
  const members = new Map();
  const line = (at) => text.slice(0, at).split("\n").length;
  parser.parse(text).iterate({
    enter(ref) {
      if (!/^(Identifier|TypeIdentifier|FieldIdentifier|NamespaceIdentifier)$/.test(ref.name)) return;
      const node = ref.node;
      const parent = node.parent;
      if (!parent || !DECLARING.has(parent.name)) return;
      if (parent.name === "Enumerator" && parent.firstChild?.from !== node.from) return;
      const found = { name: text.slice(node.from, node.to), path, line: line(node.from) };
      names.push(found);
      if (ref.name !== "FieldIdentifier") return;
      for (let up = parent; up; up = up.parent) {
        if (!RECORD.test(up.name)) continue;
        const tag = up.getChild("TypeIdentifier");
        if (tag) {
          const record = text.slice(tag.from, tag.to);
          if (!members.has(record)) members.set(record, []);
          members.get(record).push(found);
        }
        break;
      }
    },
  });
  return { names, members };
}

// The Levenshtein distance of `a` and `b` (insertions, deletions and replacements), as clang
// counts it for a typo.
function editDistance(a, b) {
  let row = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const next = [i];
    for (let j = 1; j <= b.length; j++) {
      next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    row = next;
  }
  return row[b.length];
}

// The one declaration of `candidates` closest to `typo`, near enough that clang would offer it (at
// most a third of the typo's length apart, rounded up); null when none is, or two are as near.
function nearest(typo, candidates) {
  const limit = Math.floor((typo.length + 2) / 3);
  let best = null;
  let tied = false;
  const seen = new Set();
  for (const candidate of candidates) {
    if (candidate.name === typo || seen.has(candidate.name)) continue;
    seen.add(candidate.name);
    const distance = editDistance(typo, candidate.name);
    if (distance > limit) continue;
    if (best && distance === best.distance) tied = true;
    if (!best || distance < best.distance) {
      best = { ...candidate, distance };
      tied = false;
    }
  }
  return best && !tied ? best : null;
}

function meant(found) {
  return `did you mean '${found.name}'? It is declared in ${found.path}, line ${found.line} (${OWN}).`;
}

function include(header, name) {
  return `include the header ${header} for '${name}', or declare it (${OWN}).`;
}

// The note native clang would add to `message` ({ text, column }) and this clang did not, or
// null: `lineText` is the text of the line it names, `declared` the program's declarations
// (declarationsOf over its files, merged: { names, members }).
export function noteFor(message, lineText, declared) {
  const text = message.text;
  if (/did you mean|include the header/.test(text)) return null;
  const declaredName = (name) => declared.names.some((d) => d.name === name);
  const library = (name) => (HEADER_OF.has(name) && !declaredName(name) ? include(HEADER_OF.get(name), name) : null);
  let m = /^no member named '(\w+)' in namespace '(\w+(?:::\w+)*)'$/.exec(text);
  if (m) {
    if (m[2] === "std") return HEADER_OF.has(m[1]) ? include(HEADER_OF.get(m[1]), `std::${m[1]}`) : null;
    const found = nearest(m[1], declared.names);
    return found ? meant(found) : null;
  }
  m = /^no member named '(\w+)' in '(?:(?:struct|class|union) )?([\w:]+?)(?:<.*>)?'$/.exec(text);
  if (m) {
    const record = m[2].split("::").at(-1);
    const found = nearest(m[1], declared.members.get(record) ?? []);
    return found ? meant(found) : null;
  }
  m = /^use of undeclared identifier 'std'$/.exec(text);
  if (m) {
    const name = /^std::(\w+)/.exec((lineText ?? "").slice(Math.max(0, message.column - 1)))?.[1];
    return name && HEADER_OF.has(name) ? include(HEADER_OF.get(name), `std::${name}`) : null;
  }
  m = /^(?:use of undeclared identifier|unknown type name) '(\w+)'$/.exec(text);
  if (m) {
    const found = library(m[1]) ?? nearest(m[1], declared.names);
    return typeof found === "string" ? found : found ? meant(found) : null;
  }
  return null;
}
