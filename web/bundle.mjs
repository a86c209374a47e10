// Every script of the site in one esbuild run: each page's entry point, the editor (loaded when a
// reader opens it) and the two workers, their shared modules split into chunks the pages share, so
// the editor and the page's study driver are one module graph (CodeMirror, gifenc and the WASI shim
// bundled from web/node_modules: a page fetches nothing from elsewhere). Also the editor's style
// sheet and the compiler, beside the compile worker.
//
// usage: node web/bundle.mjs <site-dir>             every page's scripts into <site-dir>
//        node web/bundle.mjs --runtime <dir>        only the page runtime (runtime/single.mjs and its
//                                                   worker) for the test scenes' own pages
//
// Every output sits one folder below the site's root (study/, embed/, editor/, runtime/, chunks/):
// the modules that find a file by import.meta.url name it from there.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";
import { COMPILER_DIR } from "./facts.mjs";

const WEB = path.dirname(fileURLToPath(import.meta.url));
const COMPILER = path.join(WEB, "node_modules", "@yowasp", "clang", "gen");  // clang, lld and their files
const COMPILER_FILES = /^(bundle\.js|.*\.wasm|.*-resources\.tar)$/;  // what the compiler fetches, beside its script

// [source, output without its extension]: the pages load the first five, the host starts the
// runtime's worker, the editor its compile worker and (on Edit) the editor proper.
const ENTRIES = [
  ["page/index.mjs", "index/index"],
  ["study/program_page.mjs", "study/program_page"],
  ["study/compare_page.mjs", "study/compare_page"],
  ["embed/embed.mjs", "embed/embed"],
  ["editor/start.mjs", "editor/start"],
  ["editor/editor.mjs", "editor/editor"],
  ["editor/compile_worker.mjs", "editor/compile_worker"],
  ["runtime/worker.mjs", "runtime/worker"],
];
const OPTIONS = { bundle: true, format: "esm", minify: true, legalComments: "linked", logLevel: "warning" };

function usage() {
  console.error("usage: bundle.mjs <site-dir> | --runtime <dir>");
  process.exit(2);
}

async function site(out) {
  // The folders only the bundle writes (study/ and embed/ hold the build's style sheets and pairs too).
  for (const dir of ["chunks", "editor", "index", "runtime"]) fs.rmSync(path.join(out, dir), { recursive: true, force: true });
  await esbuild.build({
    ...OPTIONS,
    entryPoints: ENTRIES.map(([source, name]) => ({ in: path.join(WEB, source), out: name })),
    outdir: out,
    splitting: true,
    chunkNames: "chunks/[name]-[hash]",
  });
  fs.copyFileSync(path.join(WEB, "editor", "editor.css"), path.join(out, "editor", "editor.css"));
  fs.mkdirSync(path.join(out, COMPILER_DIR), { recursive: true });
  for (const name of fs.readdirSync(COMPILER).filter((n) => COMPILER_FILES.test(n))) {
    fs.copyFileSync(path.join(COMPILER, name), path.join(out, COMPILER_DIR, name));
  }
}

// The test scenes' pages (web/tests/scene.html, web/bench/probe.html) import runtime/single.mjs.
async function runtime(out) {
  const dir = path.join(out, "runtime");
  fs.rmSync(dir, { recursive: true, force: true });
  await esbuild.build({ ...OPTIONS, entryPoints: [path.join(WEB, "runtime", "single.mjs")], outfile: path.join(dir, "single.mjs") });
  await esbuild.build({ ...OPTIONS, entryPoints: [path.join(WEB, "runtime", "worker.mjs")], outfile: path.join(dir, "worker.js") });
}

const [first, second] = process.argv.slice(2);
if (first === "--runtime") await runtime(second ?? usage());
else await site(first ?? usage());
