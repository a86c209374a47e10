// The editor's pieces that need no browser, under Node's test runner: links that carry an edit,
// the compiler's messages read into lines, the units an edit makes us compile, the starting points,
// the facts line of an edit, the linker's missing calls, the places on a trap's stack, the page's
// notes where native clang says more than the page's compiler and the kind of a failed null or
// bounds check.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { declarationsOf, noteFor } from "../compiler_notes.mjs";
import { linkProblems, parseDiagnostics } from "../diagnostics.mjs";
import { factsOf } from "../program_facts.mjs";
import { trapPlaces } from "../../runtime/trap_place.mjs";
import { faultKind } from "../../runtime/fault.mjs";
import { unitsToCompile } from "../plan.mjs";
import { editFromFragment, fragmentFor } from "../share.mjs";
import { startingPoints, tryPoint } from "../starting_points.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const read = (file) => fs.readFileSync(path.join(ROOT, file), "utf8");

test("a link's edit comes back as it was sent, and a bad one is refused with a message", async () => {
  const files = { "programs/particles01.cpp": "constexpr int kParticleCount = 10; // é ✓\n".repeat(40) };
  const allowed = new Set(["programs/particles01.cpp", "effects/ballistic/ballistic.h"]);
  const fragment = await fragmentFor("particles01", files);
  assert.match(fragment, /^#edit=[A-Za-z0-9_-]+$/);
  assert.ok(fragment.length < 200, "a repeated edit packs small");
  assert.deepEqual(await editFromFragment(fragment, allowed), { program: "particles01", files });
  assert.equal(await editFromFragment("", allowed), null);
  assert.equal(await editFromFragment("#frame=3", allowed), null);

  const outside = await fragmentFor("particles01", { "frame/frame.h": "x" });
  const hugeFiles = { "programs/particles01.cpp": " ".repeat(2 << 20) };
  await assert.rejects(fragmentFor("particles01", hugeFiles), /too large to share in a link: 2\.0 MiB/,
    "the sender hears it before a link is made");
  // A link that unpacks past what a page takes (a deflate bomb, or an edit packed elsewhere).
  const json = new TextEncoder().encode(JSON.stringify({ format: 1, program: "particles01", files: hugeFiles }));
  const bomb = new Uint8Array(await new Response(new Blob([json]).stream()
    .pipeThrough(new CompressionStream("deflate-raw"))).arrayBuffer());
  const huge = "#edit=" + Buffer.from(bomb).toString("base64url");
  for (const [hash, said] of [
    [fragment.slice(0, -8), /damaged/],        // cut short
    ["#edit=not*base64", /damaged/],
    [outside, /does not let a reader edit/],    // a read-only file
    [huge, /too large to open/],                // unpacks past what a page takes
  ]) {
    await assert.rejects(editFromFragment(hash, allowed), said, hash.slice(0, 40));
  }
});

test("clang's messages are read into the file, line and column they name", () => {
  const pathOf = (file) => (file.startsWith("/src/") ? file.slice(5) : null);
  const output = [
    "/src/programs/particles01.cpp:8:30: error: expected ';' after top level declarator",
    "    8 | constexpr int kParticleCount = 10",
    "      |                              ^",
    "/src/effects/ballistic/ballistic.h:12:3: warning: unused variable 'q' [-Wunused-variable]",
    "/src/effects/ballistic/ballistic.h:4:1: note: declared here",
    "/usr/include/c++/v1/vector:40:2: error: in a system header",
    "wasm-ld: error: undefined symbol: frobnicate",
    "2 errors generated.",
  ].join("\n");
  const found = parseDiagnostics(output, pathOf);
  assert.deepEqual(found.map((m) => [m.path, m.line, m.column, m.severity]), [
    ["programs/particles01.cpp", 8, 30, "error"],
    ["effects/ballistic/ballistic.h", 12, 3, "warning"],
    [null, 40, 2, "error"],
  ]);
  assert.equal(found[0].text, "expected ';' after top level declarator");
  assert.equal(found[0].detail.length, 2, "the excerpt stays with its message");
  assert.match(found[1].detail[0], /note: declared here/, "a note stays with the message before it");
  assert.ok(!found[2].detail.some((line) => /generated/.test(line)), "the count of errors is no detail");
});

test("an edit compiles again exactly the units that read a changed file", () => {
  const shipped = new Map([
    ["programs/p.cpp", '#include "effects/e/e.h"\n#include "frame/frame.h"\n'],
    ["effects/e/e.cpp", '#include "e.h"\n'],                 // beside the including file
    ["effects/e/e.h", '#include "effects/common/c.h"\n'],
    ["effects/common/c.h", "constexpr int k = 1;\n"],
    ["effects/common/d.cpp", "int d;\n"],
    ["frame/frame.h", "\n"],
    ["frame/frame.cpp", '#include "frame/frame.h"\n'],
  ]);
  const units = ["programs/p.cpp", "effects/e/e.cpp", "effects/common/d.cpp", "frame/frame.cpp"];
  for (const [edit, expected] of [
    [{}, []],
    [{ "programs/p.cpp": shipped.get("programs/p.cpp") }, []],                       // unchanged text
    [{ "programs/p.cpp": "int x;\n" }, ["programs/p.cpp"]],
    [{ "effects/common/c.h": "constexpr int k = 2;\n" }, ["programs/p.cpp", "effects/e/e.cpp"]],  // through e.h
    [{ "effects/e/e.h": "\n" }, ["programs/p.cpp", "effects/e/e.cpp"]],
    [{ "frame/frame.h": "//\n" }, ["programs/p.cpp", "frame/frame.cpp"]],
    [{ "effects/common/d.cpp": '#include "effects/common/c.h"\n', "effects/common/c.h": "\n" },
      ["programs/p.cpp", "effects/e/e.cpp", "effects/common/d.cpp"]],               // a new include counts
  ]) {
    assert.deepEqual(unitsToCompile(units, shipped, new Map(Object.entries(edit))), expected, JSON.stringify(edit));
  }
});

test("every program's page offers starting points at lines that say what they name", () => {
  for (const page of fs.readdirSync(path.join(ROOT, "programs")).filter((f) => /^particles\d+\.cpp$/.test(f))) {
    const pagePath = `programs/${page}`;
    const texts = new Map([[pagePath, read(pagePath)]]);
    for (const [, header] of texts.get(pagePath).matchAll(/#include "(effects\/[^"]+)\.h"/g)) {
      for (const file of [`${header}.h`, `${header}.cpp`]) {
        if (fs.existsSync(path.join(ROOT, file))) texts.set(file, read(file));
      }
    }
    const points = startingPoints(pagePath, texts);
    assert.ok(points.length >= 2 && points.length <= 3, `${page}: ${points.length} starting points`);
    assert.equal(points[0].path, pagePath, `${page}: the pool first`);
    for (const { path: file, line } of points) {
      assert.match(texts.get(file).split("\n")[line - 1], /constexpr \w+ k\w+ = [\d.]+f?;/, `${file}:${line}`);
    }
  }
});

test("a suggestion's value goes on its line, after the =", () => {
  const text = "a\nconstexpr double kFade = 0.05;  // per frame = 0.1\nconstexpr float kG = 4.905f;\nvoid f();";
  for (const [line, to, expected] of [
    [2, "0.2", "constexpr double kFade = 0.2;  // per frame = 0.1"],
    [3, "1.0f", "constexpr float kG = 1.0f;"],
    [4, "3", "void f();"],  // a line that sets no value stays as it is
  ]) {
    assert.equal(tryPoint(text, line, to).split("\n")[line - 1], expected);
  }
  assert.equal(tryPoint(text, 9, "1"), text);
});

test("the facts line reads the pool and the primitive the page of choices sets, not its comments", () => {
  const shipped = { pool: "1,000", primitive: "points" };
  const page = (pool, batching, rest) =>
    `constexpr int kParticleCount = ${pool};\n .batching = Batching::${batching},\n${rest}`;
  for (const [text, expected] of [
    [page("10 * (2 + 3)", "PerFrame", ".primitive = GL_LINE_LOOP,"), { pool: "50", primitive: "line loop" }],
    [page("2000", "PerFrame", "// .primitive = GL_QUADS\n.primitive = GL_LINES,"), { pool: "2,000", primitive: "lines" }],
    [page("kMany", "PerParticle", "// TumblingLook::Points\nstepTumbling(p, TumblingLook::TexturedSquares);\n.primitive = GL_POINTS,"),
      { pool: "kMany", primitive: "quads" }],
    [page("100", "PerParticle", ".primitive = GL_LINES,"), { pool: "100", primitive: "points" }],
  ]) {
    assert.deepEqual(factsOf(text, shipped), expected, text);
  }
});

test("a missing call is named once, with where it is to be had", () => {
  const output = "wasm-ld: error: /build/a.obj: undefined symbol: glutSolidSphere\n" +
    "wasm-ld: error: /build/b.obj: undefined symbol: glutSolidSphere\n" +
    "wasm-ld: error: /build/a.obj: undefined symbol: glLightfv\n" +
    "wasm-ld: error: /build/a.obj: undefined symbol: helper(int)\n";
  const found = linkProblems(output);
  assert.deepEqual(found.map(({ name }) => name), ["glutSolidSphere", "glLightfv", "helper(int)"]);
  assert.match(found[0].text, /not in this page's GLUT.*Native GLUT \(freeglut\) has it/);
  assert.match(found[1].text, /Native OpenGL has it/);
  assert.match(found[2].text, /defined nowhere/);
});

test("a trap's place is the program's own functions, past the C library's", () => {
  const stack = [
    "RuntimeError: unreachable",
    "    at abort (wasm://wasm/0f1e2d3c:wasm-function[80]:0x3a1b)",
    "    at operator new(unsigned long) (wasm://wasm/0f1e2d3c:wasm-function[81]:0x3b00)",
    "    at void walkPool<(anonymous namespace)::particles, &(anonymous namespace)::step(P&)>() " +
      "(wasm://wasm/0f1e2d3c:wasm-function[12]:0x1f4)",
    "    at display() (wasm://wasm/0f1e2d3c:wasm-function[10]:0x120)",
    "    at runtimeDisplay (wasm://wasm/0f1e2d3c:wasm-function[9]:0x100)",
    "    at drawFrame (worker.js:1:200)",
  ].join("\n");
  assert.deepEqual(trapPlaces({ stack }), [
    { name: "void walkPool<particles, &step(P&)>()", offset: 0x1f4 },
    { name: "display()", offset: 0x120 },
  ]);
  const unnamed = "RuntimeError: x\n    at wasm-function[12] (wasm://wasm/0f1e2d3c:wasm-function[12]:0x1f4)";
  assert.deepEqual(trapPlaces({ stack: unnamed }), []);
});

test("an error native clang says more of gets the page's note: a typo's name, a library name's header", () => {
  const header = "namespace fx {\nstruct Particle {\n  float flightTime;\n  float fade;\n  float fate;\n};\n" +
    "constexpr double kLaunchSpeed = 15.0;\n}  // namespace fx\n";
  const program = "constexpr int kParticleCount = 1000;\nint puts(const char*);\n";
  const declared = { names: [], members: new Map() };
  for (const [path, text] of [["effects/fx/fx.h", header], ["programs/p.cpp", program]]) {
    const { names, members } = declarationsOf(text, path);
    declared.names.push(...names);
    for (const [record, fields] of members) declared.members.set(record, [...(declared.members.get(record) ?? []), ...fields]);
  }
  for (const [text, line, said] of [
    ["no member named 'flighTime' in 'fx::Particle'", "", /^did you mean 'flightTime'\? It is declared in effects\/fx\/fx\.h, line 3 \(the page's/],
    ["no member named 'flighTime' in 'Other'", "", null],           // not a record of ours: no guess
    ["no member named 'fame' in 'fx::Particle'", "", null],         // fade and fate are as near: no guess
    ["no member named 'velocity' in 'fx::Particle'", "", null],     // nothing near enough
    ["use of undeclared identifier 'kParticleCont'", "", /^did you mean 'kParticleCount'\? It is declared in programs\/p\.cpp, line 1/],
    ["no member named 'kLaunchSped' in namespace 'fx'", "", /^did you mean 'kLaunchSpeed'\?/],
    ["use of undeclared identifier 'printf'", "", /^include the header <cstdio> for 'printf'/],
    ["use of undeclared identifier 'puts'", "", null],             // the program declares it itself
    ["no member named 'sqrt' in namespace 'std'", "", /^include the header <cmath> for 'std::sqrt'/],
    ["use of undeclared identifier 'std'", "  std::vector<int> v;", /^include the header <vector> for 'std::vector'/],
    ["no member named 'kValu' in namespace 'fx'; did you mean 'kValue'?", "", null],  // clang said it
  ]) {
    const note = noteFor({ text, column: 3 }, line, declared);
    if (said === null) assert.equal(note, null, text);
    else assert.match(note ?? "", said, text);
  }
});

test("a failed check's kind: a member written or read by its line, the array by its name", () => {
  const member = (line, name) => ({ check: "null", access: "member", column: line.indexOf(name) + 1 });
  const cases = [
    ["  q->brightness = 1;", "brightness", "a write through a null pointer"],
    ["  q->brightness += 0.5f;", "brightness", "a write through a null pointer"],
    ["  q->position[i % 3].x = 1;", "position", "a write through a null pointer"],
    ["  ++q->age;", "age", "a write through a null pointer"],
    ["  p.brightness = q->brightness;", "brightness;", "a read through a null pointer"],
    ["  if (q->age == 3) return;", "age", "a read through a null pointer"],
  ];
  for (const [line, name, said] of cases) assert.equal(faultKind(member(line, name), line), said, line);
  assert.equal(faultKind(member("q->age = 1;", "age")), "a read or a write through a null pointer");
  assert.equal(faultKind({ check: "null", access: "write" }), "a write through a null pointer");

  const line = "  cone::particles[last].brightness = pool.items[-1];";
  const bounds = (name, index, type) => ({ check: "bounds", column: line.indexOf(name) + 1, index, type });
  assert.equal(faultKind(bounds("cone::", 100, "cone::Particle[100]"), line),
               "index 100 past the end of `cone::particles`, 100 records");
  assert.equal(faultKind(bounds("pool", -1, "float[1][3]"), line), "index -1 before the start of `pool.items`, 1 record");
  assert.equal(faultKind(bounds("cone::", 100, "cone::Particle[100]")),
               "index 100 past the end of a `cone::Particle[100]`, 100 records");
});
