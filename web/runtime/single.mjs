// A page with one program on its #canvas and nothing else (the conformance scenes, the benchmark's
// probe, the runtime's test program): starts `<program>.wasm` with its arguments, shows a trap or an
// exit in #status, and offers the instance to the page's console as window.instance.
import { start } from "./host.mjs";

export async function runSingle(program, args = []) {
  const status = document.getElementById("status");
  const show = (text) => {
    status.textContent = text;
    status.hidden = false;
  };
  try {
    const instance = await start({ canvas: document.getElementById("canvas"), wasm: `${program}.wasm`, name: program, args });
    instance.addEventListener("exit", ({ detail }) => show(`${program} ended with status ${detail.exit}.`));
    instance.addEventListener("trap", ({ detail }) => show(`${program} stopped: ${detail.trap}`));
    window.instance = instance;
  } catch (error) {
    show(`Could not start ${program}: ${error.message || error}`);
  }
}
