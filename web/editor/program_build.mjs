// One program's build as the site's manifest (site/build/manifest.json, see docs/web.md) records
// it, in the terms the editor needs: its units and files, the units an edit touches, and the
// compile worker's job for a build.
import { unitsToCompile } from "./plan.mjs";

// What an edit's units are compiled with besides the site's flags: the table of their source
// lines (DWARF 4, no more debug information than that), so a trap can say the line it was at.
const LINE_TABLES = ["-gdwarf-4", "-gline-tables-only"];

// `manifest` read for `program`; served URLs are resolved against `base` (the page's address).
export function programBuild(manifest, program, base) {
  const entry = manifest.programs[program];
  if (!entry) throw new Error(`the site's manifest has no ${program}`);
  const root = manifest.roots.source;          // where the compiler sees the repo root
  const tool = manifest.compiler.tool;
  const url = (served) => new URL(served, base).href;
  const virtual = (path) => `${root}/${path}`;
  const objectOf = new Map(Object.entries(manifest.objects).map(([object, { unit }]) => [unit, object]));
  const output = entry.link[entry.link.indexOf("-o") + 1];

  return {
    page: `programs/${program}.cpp`,
    root,
    shippedWasm: url(entry.wasm),
    units: entry.units,
    // The files of our tree its units read, each unit's own first.
    files: [...new Set(entry.units.flatMap((unit) => manifest.includes[unit] ?? [unit]))],
    fileUrl: (path) => url(manifest.files[virtual(path)]),
    unitsFor: (shipped, edited) => unitsToCompile(entry.units.filter((unit) => shipped.has(unit)), shipped, edited),

    // The repo path of a file the compiler names; null for one outside our tree.
    repoPath(file) {
      return file.startsWith(root + "/") && manifest.files[file] !== undefined ? file.slice(root.length + 1) : null;
    },

    // What the compile worker needs to compile `compiled` (repo paths of units) from `texts` (Map
    // repo path -> text; every other file the compiler may read is fetched by the worker from
    // the site) and to link them with the site's objects of every other unit. With `names`, the
    // module keeps its functions' names (the name section the site's modules are stripped of)
    // and the edited units' line tables, so a trap in it can say where it happened. `flags` go
    // after the site's.
    job(compiled, texts, { names = false, flags = [] } = {}) {
      const given = new Set([...texts.keys()].map(virtual));
      return {
        sources: [...texts].map(([path, text]) => [virtual(path), text]),
        sourceUrls: Object.entries(manifest.files)
          .filter(([file]) => !given.has(file))
          .map(([file, served]) => [file, url(served)]),
        compiles: compiled.map((unit) => ({
          unit,
          args: [tool, ...manifest.compile.flags, ...(names ? LINE_TABLES : []), ...flags, ...manifest.compile.unit.map((part) =>
            ({ "<object>": objectOf.get(unit), "<source>": virtual(unit) })[part] ?? part)],
          output: objectOf.get(unit),
        })),
        objectUrls: entry.units.filter((unit) => !compiled.includes(unit))
          .map((unit) => [objectOf.get(unit), url(manifest.objects[objectOf.get(unit)].url)]),
        link: { args: [tool, ...(names ? entry.link.filter((a) => a !== "-Wl,--strip-all") : entry.link)], output },
      };
    },
  };
}
