// A page with one program on its #canvas and nothing else (the conformance scenes, the benchmark's
// probe, the runtime's test program): starts `<program>.wasm` with its arguments, shows a trap or an
// exit in #status, and offers the instance to the page's console as window.instance.
import { start } from "./host.mjs";
import { endText } from "./ending.mjs";

export async function runSingle(program, args = []) {
  const status = document.getElementById("status");
  const show = (text) => {
    status.textContent = text;
    status.hidden = false;
  };
  try {
    const instance = await start({ canvas: document.getElementById("canvas"), wasm: `${program}.wasm`, name: program, args });
    instance.on("ended", (how) => !how.unresponsive && show(endText(program, how, { atFrame: false })));
    window.instance = instance;
  } catch (error) {
    show(`Could not start ${program}: ${error.message || error}`);
  }
}
