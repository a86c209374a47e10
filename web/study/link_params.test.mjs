// The study pages' reading of their links, case by case: good links, and the bad ones anyone may send.
// Run by `node --test web/study/`; the browser tests open a few of the same links in the real pages.
import assert from "node:assert/strict";
import test from "node:test";

import { FRAME_CAP, frameLink, parseCompare, parseFrame } from "./link_params.mjs";

const NAMES = ["particles03", "particles04", "particles14"];

// query string, frame shown, whether a message explains it
const FRAME_CASES = [
  ["", null, false],
  ["?frame=120", 120, false],
  ["?frame=0", 0, false],
  ["?frame=007", 7, false],
  [`?frame=${FRAME_CAP}`, FRAME_CAP, false],
  ["?frame=120&frame=7", 120, false],
  [`?frame=${FRAME_CAP + 1}`, FRAME_CAP, true],
  ["?frame=99999999999999999999999999", FRAME_CAP, true],
  ["?frame=0000000000000000000000000012", 12, false],
  ["?frame=-1", 0, true],
  ["?frame=-2.5", 0, true],
  ["?frame=12.5", 0, true],
  ["?frame=1e3", 0, true],
  ["?frame=0x10", 0, true],
  ["?frame=", 0, true],
  ["?frame", 0, true],
  ["?frame=+5", 0, true],
  ["?frame=%2012", 0, true],
  ["?frame=abc", 0, true],
  ["?frame=Infinity", 0, true],
  ["?frame=NaN", 0, true],
  ["?frame=%3Cscript%3E", 0, true],
  ["?frame=%E2%91%A0", 0, true],
];

test("frame links: the frame shown and whether a message says why", () => {
  for (const [search, frame, explained] of FRAME_CASES) {
    const got = parseFrame(search);
    assert.equal(got.frame, frame, search);
    assert.equal(got.message !== null, explained, `${search}: ${got.message}`);
  }
});

test("frame messages quote the link's value shortened, and name the state shown", () => {
  const long = "9".repeat(500);
  const { message } = parseFrame(`?frame=${long}`);
  assert.ok(message.length < 120, message);
  assert.match(message, new RegExp(`showing frame ${FRAME_CAP}`));
  assert.match(parseFrame("?frame=-3").message, /negative.*frame 0/);
  assert.match(parseFrame("?frame=x").message, /not a whole number.*frame 0/);
});

// query string, programs compared (null: the page shows the list), the message's words
const COMPARE_CASES = [
  ["?a=particles03&b=particles04", ["particles03", "particles04"], null],
  ["?b=particles04&a=particles14", ["particles14", "particles04"], null],
  ["?a=particles03&b=particles03", ["particles03", "particles03"], null],
  ["", null, /no program given as a; no program given as b/],
  ["?a=particles03", null, /no program given as b/],
  ["?a=&b=particles04", null, /no program given as a/],
  ["?a=particles99&b=particles04", null, /a="particles99" is not one of our programs/],
  ["?a=Particles03&b=particles04", null, /not one of our programs/],
  ["?a=particles03&b=../index", null, /b="..\/index" is not one of our programs/],
  ["?a=%3Cimg%20src%3Dx%3E&b=particles04", null, /"<img src=x>" is not one of our programs/],
  ["?a=constructor&b=__proto__", null, /a="constructor".*b="__proto__"/],
];

test("compare links: the two programs, or the list and a message naming the fault", () => {
  for (const [search, pair, words] of COMPARE_CASES) {
    const got = parseCompare(search, NAMES);
    if (pair === null) {
      assert.deepEqual([got.a, got.b], [null, null], search);
      assert.match(got.message, words, search);
    } else {
      assert.deepEqual([got.a, got.b, got.message], [...pair, null], search);
    }
  }
});

test("a link to this frame reads back as the same frame and pair", () => {
  for (const frame of [0, 1, 120, FRAME_CAP]) {
    const link = frameLink("particles08.html", frame);
    assert.equal(parseFrame(link.slice(link.indexOf("?"))).frame, frame);
    const pairLink = frameLink("compare.html", frame, { a: "particles03", b: "particles04" });
    const search = pairLink.slice(pairLink.indexOf("?"));
    assert.equal(parseFrame(search).frame, frame);
    assert.deepEqual(parseCompare(search, NAMES), { a: "particles03", b: "particles04", message: null });
  }
});
