// The web build's compiler, linker and archiver: clang and wasm-ld from @yowasp/clang, run under
// Node.js on a virtual tree, so that a page running the same clang on the same bytes gets the same objects.
//
// usage: node clang.mjs <source-root> <build-root> clang++ <arguments...>   compile or link
//        node clang.mjs <source-root> <build-root> archive <library> <objects...>
//
// The tree the compiler sees: the source root at /src, the build root at /build; every argument
// naming a path under either is rewritten to its virtual path, so no path of this machine reaches an
// object or a module. A depfile is written back with this machine's paths, for Ninja. Every compile
// and link leaves its virtual command beside its output (<output>.command.json) for the site's manifest.
// An "archive" is a list of its objects, one a line: the link passes them between --start-lib and
// --end-lib, which wasm-ld treats as an archive would be, and a page can link from the objects alone.
import fs from "node:fs";
import path from "node:path";
import { runClang, Exit } from "@yowasp/clang";

export const SOURCE_ROOT = "/src";  // where the project's tree is in the compiler's view
export const BUILD_ROOT = "/build";  // where the build tree is in the compiler's view
// The folders of the source tree a unit may include from.
const SOURCE_FOLDERS = ["frame", "effects", "programs", "portable-gl", "web/runtime", "web/bench", "tests/conformance"];
const SOURCE_SUFFIXES = /\.(cpp|cc|c|h|hpp|inc)$/;  // the files of those folders the compiler is given

const [sourceRoot, buildRoot, tool, ...args] = process.argv.slice(2);

// This machine's path -> the compiler's, for paths under either root; other arguments as they are.
// Ninja runs in the build tree and names its files relative to it.
function toVirtual(arg, isPath = false) {
  if (isPath && !path.isAbsolute(arg)) arg = path.resolve(buildRoot, arg);
  // Files elsewhere (CMake's probes of the compiler) go under /host: the compiler's /usr is its own.
  if (isPath && ![buildRoot, sourceRoot].some((root) => arg.startsWith(root + "/"))) return "/host" + arg;
  for (const [host, virtual] of [[buildRoot, BUILD_ROOT], [sourceRoot, SOURCE_ROOT]]) {
    arg = arg.replace(new RegExp(host.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "(?=/|$)", "g"), virtual);
  }
  return arg;
}

function toHost(text) {
  if (typeof text !== "string") return text;
  return text.replaceAll("/host/", "/").replaceAll(BUILD_ROOT + "/", buildRoot + "/").replaceAll(SOURCE_ROOT + "/", sourceRoot + "/");
}

// Puts file `hostPath` into `tree` at its virtual place.
function mount(tree, hostPath) {
  const parts = toVirtual(path.resolve(hostPath), true).split("/").filter(Boolean);
  let node = tree;
  for (const part of parts.slice(0, -1)) node = node[part] ??= {};
  node[parts.at(-1)] = fs.readFileSync(hostPath);
}

function mountFolder(tree, folder, suffixes) {
  if (!fs.existsSync(folder)) return;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true, recursive: true })) {
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    if (entry.isFile() && suffixes.test(entry.name)) mount(tree, file);
  }
}

// The files of ours a depfile names (the compiler's own headers, under its /usr, left out).
function ourInputs(text) {
  const inputs = text.replace(/\\\n/g, " ").split(/:\s/, 2)[1];
  return inputs.split(/\s+/).filter((file) => file.startsWith(SOURCE_ROOT + "/") || file.startsWith(BUILD_ROOT + "/"));
}

function lookUp(tree, virtualPath) {
  return virtualPath.split("/").filter(Boolean).reduce((node, part) => node?.[part], tree);
}

function valueAfter(list, flag) {
  const at = list.indexOf(flag);
  return at >= 0 ? list[at + 1] : null;
}

// Our archives: the objects they list, in place of the archive, as a group wasm-ld draws on as needed.
function expandArchives(list) {
  return list.flatMap((arg) =>
    arg.endsWith(".a") && fs.existsSync(arg)
      ? ["--start-lib", ...fs.readFileSync(arg, "utf8").split("\n").filter(Boolean), "--end-lib"]
      : [arg]);
}

async function clang(hostArgs) {
  const tree = {};
  for (const folder of SOURCE_FOLDERS) mountFolder(tree, path.join(sourceRoot, folder), SOURCE_SUFFIXES);
  mountFolder(tree, path.join(buildRoot, "sysroot"), /\.h$/);
  const expanded = [];
  const hostList = expandArchives(hostArgs);
  hostList.forEach((arg, i) => {
    const isPath = !arg.startsWith("-") && (["-o", "-MF", "-MT"].includes(hostList[i - 1]) ||
                                             (fs.existsSync(arg) && fs.statSync(arg).isFile()));
    // Inputs only: an old output in the tree would come back as the new one.
    const isOutput = ["-o", "-MF", "-MT"].includes(hostList[i - 1]);
    if (isPath && !isOutput && fs.existsSync(arg) && fs.statSync(arg).isFile()) mount(tree, arg);
    expanded.push(arg.startsWith("-Wl,") ? "-Wl," + arg.slice(4).split(",").map((a) => toVirtual(a)).join(",")
                                         : toVirtual(arg, isPath));
  });
  const compiling = expanded.includes("-c");
  // Linker arguments reach wasm-ld through the driver.
  const command = expanded.map((arg) => (arg === "--start-lib" || arg === "--end-lib" ? `-Wl,${arg}` : arg));
  const source = hostList.find((arg) => SOURCE_SUFFIXES.test(arg) && !arg.startsWith("-"));
  const output = valueAfter(command, "-o") ??
    toVirtual(compiling ? path.basename(source).replace(/\.\w+$/, ".o") : "a.out", true);
  if (!command.includes("-o")) command.push("-o", output);
  const depfile = valueAfter(command, "-MF");
  // Quietly unpacks the compiler's resources first (the first run takes a while).
  await runClang(null, {}, { fetchProgress() {} });
  const decoder = new TextDecoder();
  let result;
  try {
    result = await runClang([tool, ...command], tree, {
      decodeASCII: false,
      stdout: (bytes) => bytes && process.stdout.write(toHost(decoder.decode(bytes))),
      stderr: (bytes) => bytes && process.stderr.write(toHost(decoder.decode(bytes))),
    });
  } catch (error) {
    if (error instanceof Exit) return error.code || 1;
    throw error;
  }
  const hostOutput = toHost(output);
  fs.mkdirSync(path.dirname(hostOutput), { recursive: true });
  fs.writeFileSync(hostOutput, lookUp(result, output));
  let inputs = [];
  if (depfile) {
    const text = decoder.decode(lookUp(result, depfile));
    inputs = ourInputs(text);
    fs.writeFileSync(toHost(depfile), `${toHost(text.split(/:\s/, 1)[0])}: ${inputs.map(toHost).join(" \\\n  ")}\n`);
  }
  const kept = compiling ? command.filter((arg, i) => !["-MD", "-MF"].includes(arg) && command[i - 1] !== "-MF" &&
                                                          command[i - 1] !== "-MT" && arg !== "-MT") : command;
  const record = compiling ? { tool, arguments: kept, inputs } : { tool, arguments: kept };
  fs.writeFileSync(hostOutput + ".command.json", JSON.stringify(record) + "\n");
  return 0;
}

function archive(library, objects) {
  fs.writeFileSync(library, objects.map((object) => path.resolve(buildRoot, object)).join("\n") + "\n");
  return 0;
}

process.exitCode = tool === "archive" ? archive(args[0], args.slice(1)) : await clang(args);
