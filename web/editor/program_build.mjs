// One program's build as the site's manifest (site/build/manifest.json) records it, in the terms
// the editor needs: the files to show, the units an edit touches, the worker's job for a build.
import { unitsToCompile } from "./plan.mjs";

// `manifest` read for `program`; served URLs are resolved against `base` (the page's address).
export function programBuild(manifest, program, base) {
  const entry = manifest.programs[program];
  if (!entry) throw new Error(`the site's manifest has no ${program}`);
  const root = manifest.sourceRoot;            // where the compiler sees the repo root
  const url = (served) => new URL(served, base).href;
  const virtual = (path) => `${root}/${path}`;
  const units = entry.units.map((unit) => unit.source);
  const unitOf = new Map(entry.units.map((unit) => [unit.source, unit]));
  const sources = Object.keys(manifest.sources);

  return {
    page: `programs/${program}.cpp`,
    shippedWasm: url(entry.wasm),
    // Every file of our tree the program's units compile, in the order the manifest gives.
    shownFiles: sources.filter((path) => entry.files.includes(path)),
    fileUrl: (path) => url(manifest.sources[path]),
    units,
    unitsFor: (shipped, edited) => unitsToCompile(units.filter((unit) => shipped.has(unit)), shipped, edited),

    // The repo path of a file the compiler names; null for one outside our tree.
    repoPath(file) {
      return file.startsWith(root + "/") && manifest.sources[file.slice(root.length + 1)] !== undefined
        ? file.slice(root.length + 1) : null;
    },

    // What the compile worker needs to compile `compiled` (repo paths of units) from `texts` (Map
    // repo path -> text; files of our tree the editor does not show are fetched by the worker)
    // and to link them with the site's objects of every other unit.
    job(compiled, texts) {
      return {
        sources: [...texts].map(([path, text]) => [virtual(path), text]),
        sourceUrls: [
          ...sources.filter((path) => !texts.has(path)).map((path) => [virtual(path), url(manifest.sources[path])]),
          ...Object.entries(manifest.extra ?? {}).map(([path, served]) => [path, url(served)]),
        ],
        compiles: compiled.map((unit) => ({ unit, args: unitOf.get(unit).command, output: unitOf.get(unit).object })),
        objectUrls: entry.units.filter((unit) => !compiled.includes(unit.source)).map((unit) => [unit.object, url(unit.url)]),
        link: { args: entry.link.command, output: entry.link.output },
      };
    },
  };
}
