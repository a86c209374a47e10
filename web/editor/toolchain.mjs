// Compiling and linking a program with clang for WebAssembly, all in memory, for the compile
// worker: the site build's own commands on a tree of virtual files, so the same sources give the same bytes.

// The nested object clang's file system is made from, with `files` (Map of absolute virtual
// path -> text or bytes) in it.
function treeOf(files) {
  const root = {};
  for (const [path, data] of files) {
    const parts = path.split("/").filter(Boolean);
    let dir = root;
    for (const part of parts.slice(0, -1)) dir = dir[part] ??= {};
    dir[parts.at(-1)] = data;
  }
  return root;
}

// The file at absolute virtual `path` in a tree clang gave back; undefined if there is none.
function fileAt(tree, path) {
  let node = tree;
  for (const part of path.split("/").filter(Boolean)) {
    if (node === undefined || typeof node !== "object" || node instanceof Uint8Array) return undefined;
    node = node[part];
  }
  return node;
}

// Runs one command of the toolchain (`args[0]` names it: clang, clang++ or wasm-ld) on `files`.
// Returns { ok, tree, output }: the files afterwards, and what it wrote on stdout and stderr.
async function runTool(commands, args, files) {
  const [tool, ...rest] = args;
  const command = commands[tool.replace(/^.*\//, "")];
  if (!command) throw new Error(`no tool ${tool} in the compiler`);
  const decoder = new TextDecoder();
  let output = "";
  const collect = (bytes) => {
    if (bytes) output += decoder.decode(bytes, { stream: true });
  };
  try {
    const tree = await command(rest, treeOf(files), { stdout: collect, stderr: collect, decodeASCII: false });
    return { ok: true, tree, output };
  } catch (error) {
    if (typeof error.code !== "number") throw error;  // not the tool's own exit: a fault of ours
    return { ok: false, tree: error.files, output };
  }
}

// Compiles `compiles` ([{ unit, args, output }], args the whole command, output the object's
// virtual path) over `sources` (Map virtual path -> text), then links with `link` ({ args,
// output }) over the new objects and `objects` (Map virtual path -> bytes, the prebuilt ones).
// Returns { ok, wasm, objects, messages }: messages holds each failing or warning command's
// output as { unit, output } (unit null for the link).
export async function buildProgram(commands, { sources, compiles, objects, link }) {
  const messages = [];
  const built = new Map();
  for (const { unit, args, output } of compiles) {
    const result = await runTool(commands, args, sources);
    if (result.output.trim()) messages.push({ unit, output: result.output });
    if (!result.ok) return { ok: false, wasm: null, objects: built, messages };
    const object = fileAt(result.tree, output);
    if (!(object instanceof Uint8Array)) throw new Error(`clang made no ${output}`);
    built.set(output, object);
  }
  const result = await runTool(commands, link.args, new Map([...objects, ...built]));
  if (result.output.trim()) messages.push({ unit: null, output: result.output });
  const wasm = result.ok ? fileAt(result.tree, link.output) : null;
  return { ok: result.ok && wasm instanceof Uint8Array, wasm: wasm ?? null, objects: built, messages };
}
