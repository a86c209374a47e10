// Puts the editor into the site: its scripts bundled by esbuild (CodeMirror included, so the page
// fetches nothing from elsewhere), its style sheet, and the compiler beside the compile worker.
//
// usage: node web/editor/build.mjs <site-dir>     writes <site-dir>/editor/
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const COMPILER = path.join(HERE, "..", "node_modules", "@yowasp", "clang", "gen");  // clang, lld and their files
const COMPILER_FILES = /^(bundle\.js|.*\.wasm|.*-resources\.tar)$/;  // what the compiler fetches, beside its script

const out = path.join(process.argv[2] ?? process.exit(console.error("usage: build.mjs <site-dir>") || 2), "editor");
fs.rmSync(out, { recursive: true, force: true });
await esbuild.build({
  entryPoints: [path.join(HERE, "start.mjs"), path.join(HERE, "compile_worker.mjs")],
  outdir: out,
  bundle: true,
  splitting: true,   // the editor proper is loaded only when a reader opens it
  format: "esm",
  minify: true,
  legalComments: "linked",
  chunkNames: "[name]-[hash]",
  logLevel: "warning",
});
fs.copyFileSync(path.join(HERE, "editor.css"), path.join(out, "editor.css"));
fs.mkdirSync(path.join(out, "clang"));
for (const name of fs.readdirSync(COMPILER).filter((n) => COMPILER_FILES.test(n))) {
  fs.copyFileSync(path.join(COMPILER, name), path.join(out, "clang", name));
}
