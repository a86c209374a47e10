// The compile worker: clang for WebAssembly in a Web Worker, so compiling never stops the page.
// The compiler is fetched for the first build and kept for every later one.
import { buildProgram } from "./toolchain.mjs";
import { COMPILER_DIR } from "../facts.mjs";

const COMPILER = new URL(`../${COMPILER_DIR}bundle.js`, self.location.href).href;

let compiler = null;         // the promise of the toolchain's commands, from the first build on
const served = new Map();    // URL -> promise of its bytes: the site's objects and sources, fetched once

// The toolchain, fetched and compiled on the first build, with its progress posted in bytes.
function loadCompiler() {
  compiler ??= (async () => {
    const started = performance.now();
    const { commands } = await import(COMPILER);
    await commands["clang++"](null, {}, {
      fetchProgress: ({ totalLength, doneLength }) =>
        postMessage({ type: "progress", done: doneLength, total: totalLength }),
    });
    postMessage({ type: "loaded", ms: performance.now() - started });
    return commands;
  })();
  return compiler;
}

function servedBytes(url) {
  if (!served.has(url)) {
    const bytes = fetch(url).then((response) => {
      if (!response.ok) throw new Error(`could not fetch ${url} (${response.status})`);
      return response.arrayBuffer();
    }).then((buffer) => new Uint8Array(buffer));
    bytes.catch(() => served.delete(url));  // a failed fetch is tried again next time
    served.set(url, bytes);
  }
  return served.get(url);
}

// [[virtual path, URL]] as a Map of virtual path -> bytes.
async function fetchAll(urls) {
  return new Map(await Promise.all(urls.map(async ([path, url]) => [path, await servedBytes(url)])));
}

// Builds a program: `sources` ([[virtual path, text]]) and the files at `sourceUrls` compiled by
// `compiles`, linked with the objects at `objectUrls` by `link`.
async function build({ id, sources, sourceUrls, compiles, objectUrls, link }) {
  const started = performance.now();
  const [commands, more, prebuilt] = await Promise.all([loadCompiler(), fetchAll(sourceUrls), fetchAll(objectUrls)]);
  const tree = new Map([...more, ...sources]);
  const result = await buildProgram(commands, { sources: tree, compiles, objects: prebuilt, link });
  const ms = performance.now() - started;
  const reply = { type: "built", id, ok: result.ok, wasm: result.wasm, messages: result.messages, ms };
  postMessage(reply, result.wasm ? [result.wasm.buffer] : []);
}

onmessage = ({ data }) => {
  build(data).catch((error) => postMessage({ type: "failed", id: data.id, message: String(error?.message ?? error) }));
};
