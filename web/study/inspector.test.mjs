// The inspector's own readings, case by case: a record's value as the page writes it (as short as
// it reads back the same), a link's particle, and a draw's state against the draw before.
// Run by `node --test web/study/`; the browser tests look at the same text in the real pages.
import assert from "node:assert/strict";
import test from "node:test";

import { stateChanges } from "./draw_list.mjs";
import { parseParticle } from "./address.mjs";
import { formatValue } from "./inspector.mjs";

const f = Math.fround;

// value, type, text shown
const VALUES = [
  [f(0.05), "float", "0.05"],
  [f(0.7000001), "float", "0.7000001"],
  [f(1 / 3), "float", "0.33333334"],
  [f(-50), "float", "-50"],
  [f(1e-7), "float", "1e-7"],
  [f(16777217), "float", "16777216"],
  [0.1, "double", "0.1"],
  [-3, "int", "-3"],
  [true, "bool", "true"],
  [NaN, "float", "NaN"],
];

test("a float is written as short as reads back the same float", () => {
  for (const [value, type, text] of VALUES) {
    assert.equal(formatValue(value, type), text, `${value} as ${type}`);
    if (type === "float" && Number.isFinite(value)) assert.equal(f(Number(text)), value, `${text} reads back`);
  }
});

test("a link's particle is a whole number or none", () => {
  const cases = [["?particle=42", 42], ["?frame=3&particle=0", 0], ["", null], ["?particle=-1", null],
                 ["?particle=1.5", null], ["?particle=abc", null], ["?particle=9999999999", null]];
  for (const [search, particle] of cases) assert.equal(parseParticle(search), particle, search);
});

test("a draw shows the state that differs from the draw before, all of it first", () => {
  const draw = {
    blend: 1, blendSource: 0x0302, blendDestination: 1, alphaTest: 1, alphaFunction: 0x0204, alphaReference: f(0.7),
    depthTest: 1, depthFunction: 0x0203, texture2D: 1, texture: 3, pointSize: 1, color: [1, 1, 0.5, 1],
  };
  assert.equal(stateChanges(draw, null).length, 6);
  assert.deepEqual(stateChanges(draw, draw), []);
  assert.deepEqual(stateChanges({ ...draw, color: [0.5, 0.5, 0.25, 1] }, draw), ["colour (0.5, 0.5, 0.25, 1)"]);
  assert.deepEqual(stateChanges({ ...draw, blend: 0, texture: 4 }, draw), ["blend off", "texture 4"]);
  assert.deepEqual(stateChanges({ ...draw, alphaTest: 0 }, draw), ["alpha test off"]);
});
