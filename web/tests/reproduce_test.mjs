// The site's build manifest against the compiler: a program's units compiled again from the very
// files the site serves, with the manifest's flags, give its served objects byte for byte, and
// the manifest's link of them gives its served .wasm (what a page that compiles must be able to do).
//
// usage: node reproduce_test.mjs <site-dir> <program>
import fs from "node:fs";
import path from "node:path";
import { runClang } from "@yowasp/clang";

const [site, program] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(site, "build", "manifest.json"), "utf8"));
const served = (url) => new Uint8Array(fs.readFileSync(path.join(site, url)));
let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? "ok    " : "FAILED"} ${what}`);
  if (!ok) failures += 1;
};

// The tree the compiler sees, every file at its virtual path.
function put(tree, virtual, bytes) {
  const parts = virtual.split("/").filter(Boolean);
  let node = tree;
  for (const part of parts.slice(0, -1)) node = node[part] ??= {};
  node[parts.at(-1)] = bytes;
}
const lookUp = (tree, virtual) => virtual.split("/").filter(Boolean).reduce((node, part) => node?.[part], tree);
const same = (a, b) => a !== undefined && b !== undefined && a.length === b.length && a.every((byte, i) => byte === b[i]);

const tree = {};
for (const [virtual, url] of Object.entries(manifest.files)) put(tree, virtual, served(url));
await runClang(null, {}, { fetchProgress() {} });
const quiet = { decodeASCII: false, stdout: null, stderr: (bytes) => bytes && process.stderr.write(bytes) };

const entry = manifest.programs[program];
const objects = Object.entries(manifest.objects).filter(([, object]) => entry.units.includes(object.unit));
for (const [virtual, object] of objects) {
  const source = `${manifest.roots.source}/${object.unit}`;
  const result = await runClang([manifest.compiler.tool, ...manifest.compile.flags, "-o", virtual, "-c", source], tree, quiet);
  const made = lookUp(result, virtual);
  check(same(made, served(object.url)), `${object.unit}: the same object as the site's (${made?.length} bytes)`);
  put(tree, virtual, made);
}
const output = entry.link[entry.link.indexOf("-o") + 1];
const linked = lookUp(await runClang([manifest.compiler.tool, ...entry.link], tree, quiet), output);
check(same(linked, served(entry.wasm)), `${program}: the same module as the site's ${entry.wasm} (${linked?.length} bytes)`);
console.log(failures ? `${program}: ${failures} failed` : `${program}: passed`);
process.exitCode = failures ? 1 : 0;
