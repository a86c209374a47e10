// The web build's compiler wrapper as Ninja uses it: a unit compiled again after its source
// changed gives the new object (not the old one it replaces), and its depfile names our files
// by this machine's paths and none of the compiler's own headers.
//
// usage: node toolchain_test.mjs <source-root>
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const sourceRoot = path.resolve(process.argv[2]);
const wrapper = path.join(sourceRoot, "web", "toolchain", "clang++");
const build = fs.mkdtempSync(path.join(os.tmpdir(), "toolchain-test-"));
const unit = path.join(build, "unit.cpp");
let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? "ok    " : "FAILED"} ${what}`);
  if (!ok) failures += 1;
};

function compile(source) {
  fs.writeFileSync(unit, source);
  execFileSync(wrapper, ["--target=wasm32-wasip1", "-O2", "-MD", "-MT", "unit.o", "-MF", "unit.o.d", "-o", "unit.o", "-c", unit],
               { cwd: build, stdio: ["ignore", "inherit", "inherit"] });
  return fs.readFileSync(path.join(build, "unit.o"));
}

try {
  const first = compile("#include <cstdio>\nint answer() { return 42; }\n");
  const second = compile("#include <cstdio>\nint answer() { return 43; }\nint other() { return 7; }\n");
  check(!first.equals(second), `the second compile gives a new object (${first.length} and ${second.length} bytes)`);
  const again = compile("#include <cstdio>\nint answer() { return 42; }\n");
  check(first.equals(again), "the first source again gives the first object again");
  const depfile = fs.readFileSync(path.join(build, "unit.o.d"), "utf8");
  check(depfile.includes(unit) && !/\s\/usr\//.test(depfile), `the depfile names ${unit} and no compiler header: ${depfile.trim()}`);
} finally {
  fs.rmSync(build, { recursive: true, force: true });
}
process.exitCode = failures ? 1 : 0;
