// The tweak's source work, under Node's test runner: the text a drag gives a number, the value
// the program reads for it, which numbers are offered, and the build's source and blame.
import assert from "node:assert/strict";
import { test } from "node:test";
import { blamed, literalNear, literalValue, literalsOf, namesFixedIn, rewritten, shapeOf, stepLiteral, tableHeader }
  from "../tweak_source.mjs";

test("a step moves the last digit and keeps the number as it was typed", () => {
  for (const [text, steps, stepped] of [
    ["4.905f", 1, "4.906f"], ["0.05", -5, "0.00"], ["15.0", 10, "16.0"], ["9.9", 1, "10.0"], ["1000", -1, "999"],
    [".5", -5, ".0"], ["5.", 1, "6."], ["1e3", 1, "2e3"], ["2.5e-3f", -1, "2.4e-3f"],
    ["0.05", -6, null],   // no literal is below zero
    ["0x10", 1, null],    // only plain decimal numbers move
    ["10u", 1, null],
    ["2147483647", 1, null],
  ]) assert.equal(stepLiteral(text, steps), stepped, `${text} by ${steps}`);
});

test("the value read is the one the compiler makes of the text", () => {
  assert.equal(literalValue("4.906f"), Math.fround(4.906));
  assert.notEqual(literalValue("4.906f"), 4.906);
  assert.equal(literalValue("0.051"), 0.051);
  assert.equal(literalValue(".5"), 0.5);
  assert.equal(literalValue("2e3"), 2000);
  assert.equal(literalValue("999"), 999);
});

// A float literal and the bits clang gives it: rounded once, from the exact decimal, to the nearest
// float (ties to an even significand). Each of the first is just off, or on, halfway between two
// floats, where reading the decimal as a double and then as a float rounds twice and is a unit off.
const FLOAT_BITS = [
  ["1.000000178813934326171874f", 0x3f800001],  // just short of halfway between 1 + 2^-23 and 1 + 2^-22
  ["1.000000178813934326171875f", 0x3f800002],  // halfway: to the even one
  ["1.000000059604644775390626f", 0x3f800001],  // just past halfway between 1 and 1 + 2^-23
  ["1.000000059604644775390625f", 0x3f800000],
  ["7.0064923216240854e-46f", 0x00000001],      // just past half the smallest subnormal
  ["3.40282356779733661637539395458142568447e38f", 0x7f7fffff],  // just short of halfway to 2^128
  ["33554434.5f", 0x4c000001],
  ["1.17549428e-38f", 0x007fffff],
  ["0.1f", 0x3dcccccd],
  [".5f", 0x3f000000],
];

test("a float literal is the float nearest its decimal, as clang rounds it", () => {
  const bits = new DataView(new ArrayBuffer(4));
  for (const [text, expected] of FLOAT_BITS) {
    bits.setFloat32(0, literalValue(text));
    assert.equal(bits.getUint32(0).toString(16).padStart(8, "0"), expected.toString(16).padStart(8, "0"), text);
  }
});

test("a number the syntax fixes at compile time is not offered, with why", () => {
  const text = [
    "template <int K> struct A {};",
    "A<3> a;",
    "int sizes[5];",
    "enum E { kOne = 1 };",
    "struct B { int f : 6; };",
    'static_assert(sizeof(int) == 4, "x");',
    "double g(int x) { switch (x) { case 7: return 1.5; } return std::pow(x, 2.0) + 0x10; }",
    "constexpr double kSpeed = 15.0;  // not 99.0",
  ].join("\n");
  const found = Object.fromEntries(literalsOf(text).map(({ text: t, fixed }) => [t, fixed]));
  assert.match(found["3"], /template argument/);
  assert.match(found["5"], /array size/);
  assert.match(found["1"], /enumerator/);
  assert.match(found["6"], /bit-field/);
  assert.match(found["4"], /static_assert/);
  assert.match(found["7"], /case label/);
  assert.match(found["2.0"], /std::pow/);
  assert.match(found["0x10"], /plain decimal/);
  assert.equal(found["1.5"], null);
  assert.equal(found["15.0"], null);
  assert.ok(!("99.0" in found), "a comment's number is no literal");
});

test("the build reads the chosen numbers from the table, on the lines they were on", () => {
  const text = "#include <cmath>\nconstexpr double kSpeed = 15.0;\nfloat f() { return 4.905f * 2; }\n";
  const literals = literalsOf(text);
  const out = rewritten(text, literals);
  assert.equal(out.split("\n").length, text.split("\n").length);
  assert.match(out, /^const double kSpeed = static_cast<double>\(particlesTweakTable\[0\]\);$/m);
  assert.match(out, /static_cast<float>\(particlesTweakTable\[1\]\) \* static_cast<int>\(particlesTweakTable\[2\]\)/);
  assert.match(tableHeader(literals.map((l) => l.text)), /particlesTweakTable\[3\] = \{15\.0, 4\.905f, 2\}/);
  assert.equal(shapeOf(text), shapeOf(text.replace("15.0", "16.5")), "only numbers changed: the same shape");
});

test("the compiler's messages blame the number on their line or the constant it makes", () => {
  const text = "constexpr int kCount = 1000;\nconstexpr float kFade = 0.5f;\nint pool[kCount];\nfloat f = kFade;;\n";
  const literals = literalsOf(text).map((literal) => ({ ...literal, path: "p.cpp" }));
  const lines = text.split("\n");
  const blame = blamed(literals, [
    { path: "p.cpp", line: 3, severity: "error", text: "variable length array declaration not allowed at file scope" },
    { path: null, line: 1, severity: "error", text: "elsewhere" },
    { path: "p.cpp", line: 4, severity: "error", text: "expected '>'" },  // a slip, not a constant's
  ], (path, line) => lines[line - 1]);
  assert.deepEqual([...blame.keys()].map(({ text: t }) => t), ["1000"]);
  // In a reader's words: the build's own text (a table read at file scope) is not what they wrote.
  assert.equal(blame.get(literals[0]), "it is kCount, and kCount sets the size of an array (p.cpp, line 3), " +
    "which is fixed when the program is compiled");
});

test("a constant that sizes an array, here or in another file, is not offered, before any build", () => {
  const program = "#include \"pool.h\"\nflat::Particle particles[kParticleCount];\nint grid[2][kRows * 2];\n" +
    "std::array<float, kLanes> lanes;\nint f(int v) { switch (v) { case kMode: return 1; } return 0; }\n";
  const header = "constexpr int kParticleCount = 50;\nconstexpr int kRows = 4;\nconstexpr int kLanes = 3;\n" +
    "constexpr int kMode = 2;\nconstexpr double kSpeed = 15.0;\nconstexpr int particles = 7;\n";
  const names = namesFixedIn(program, "programs/p.cpp");
  const fixed = Object.fromEntries(literalsOf(header, names).map(({ text, fixed }) => [text, fixed]));
  assert.equal(fixed["50"], "it is kParticleCount, the size of the array particles (programs/p.cpp, line 2), " +
    "which is fixed when the program is compiled");
  assert.match(fixed["4"], /kRows, the size of the array grid \(programs\/p\.cpp, line 3\)/);
  assert.match(fixed["3"], /kLanes, a template argument/);
  assert.match(fixed["2"], /kMode, a case label/);
  assert.equal(fixed["15.0"], null);
  assert.equal(fixed["7"], null, "an array's own name does not size it");
});

test("a cursor one character off a number is next to it; one further on the line, or on another line, is not", () => {
  const text = "x = 50;  y\nz = 7;";
  const literals = literalsOf(text);
  for (const [at, near] of [[7, "50"], [3, "50"], [9, null], [11, null], [17, "7"]]) {
    assert.equal(literalNear(literals, text, at)?.text ?? null, near, `at ${at}`);
  }
});
