// Which of a program's units an edit makes us compile again: those whose source, or any file of
// our tree it includes (directly or through another), the edit changes. Every other unit is
// linked from the object the site was built with.

const QUOTED_INCLUDE = /^\s*#\s*include\s*"([^"]+)"/gm;  // an include of one of our files

// The repo paths `text` (the file at `path`) includes in quotes, as clang finds them: beside the
// including file first, then from the repo root (our include directory). Only files `known` has
// (a Map or Set of paths) count; a name found in neither place is for clang to report.
export function includedPaths(path, text, known) {
  const found = [];
  const dir = path.includes("/") ? path.slice(0, path.lastIndexOf("/") + 1) : "";
  for (const [, name] of text.matchAll(QUOTED_INCLUDE)) {
    const beside = normalise(dir + name);
    if (beside !== null && known.has(beside)) found.push(beside);
    else if (known.has(name)) found.push(name);
  }
  return found;
}

// "a/b/../c.h" as "a/c.h"; null for a path that leaves the tree.
function normalise(path) {
  const parts = [];
  for (const part of path.split("/")) {
    if (part === "..") {
      if (parts.length === 0) return null;
      parts.pop();
    } else if (part !== "." && part !== "") parts.push(part);
  }
  return parts.join("/");
}

// The files `unit` reads: itself and everything of ours it includes, in `texts` (path -> text).
function filesOfUnit(unit, texts) {
  const seen = new Set([unit]);
  const queue = [unit];
  while (queue.length) {
    const path = queue.shift();
    for (const next of includedPaths(path, texts.get(path) ?? "", texts)) {
      if (!seen.has(next)) {
        seen.add(next);
        queue.push(next);
      }
    }
  }
  return seen;
}

// The units among `units` (repo paths) that read a file whose text in `edited` differs from
// `shipped` (both Map path -> text); the includes are followed in the edited texts.
export function unitsToCompile(units, shipped, edited) {
  const changed = new Set([...edited.keys()].filter((path) => edited.get(path) !== shipped.get(path)));
  if (changed.size === 0) return [];
  const texts = new Map([...shipped, ...edited]);
  return units.filter((unit) => [...filesOfUnit(unit, texts)].some((path) => changed.has(path)));
}
