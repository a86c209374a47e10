// The pages' reading of their address, case by case: good links, and the bad ones anyone may send.
// Run by `node --test web/study/`; the browser tests open a few of the same links in the real pages.
import assert from "node:assert/strict";
import test from "node:test";

import {
  CLOCK_LINK_CHARS, FRAME_CAP, READING_CAP, asksForEdit, encodeClock, frameLink, fullPageLink, pairNamed, parseClocks,
  parseCompare, parseFrame, parseProgram, withParticle,
} from "./address.mjs";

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

// Numbers from 0 to 1, the same on every run.
function chance(seed = 1) {
  let x = seed;
  return () => {
    x = (x * 1103515245 + 12345) % 2 ** 31;
    return x / 2 ** 31;
  };
}

// Readings of a live run at about 60 frames a second: differences of 16 and 17 ms, never quite regular.
function liveReadings(frames) {
  const next = chance();
  const readings = [0];
  let ms = 0;
  for (let k = 1; k <= frames; ++k) {
    ms += 16.4 + next() * 0.6;
    readings.push(Math.floor(ms));
  }
  return readings;
}

// base64url of deflate-raw bytes, as a hostile link would build them.
async function packed(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate-raw"));
  const out = new Uint8Array(await new Response(stream).arrayBuffer());
  return Buffer.from(out).toString("base64url");
}

test("a link's clock reads back as the readings it was made of, for one run and for two", async () => {
  for (const readings of [[0], [16, 16, 32], liveReadings(135), liveReadings(5000), [0, 0, 0, 7, READING_CAP]]) {
    const frame = readings.length - 1;
    const clock = await encodeClock(readings);
    assert.ok(clock !== null && /^[A-Za-z0-9_-]+$/.test(clock), `frame ${frame}: ${clock}`);
    const link = frameLink("particles20.html", frame, null, [clock]);
    const search = link.slice(link.indexOf("?"));
    assert.equal(parseFrame(search).frame, frame);
    assert.deepEqual(await parseClocks(search, frame), { readings: [readings], message: null });
    const other = await encodeClock(readings.map((ms) => Math.min(ms * 2, READING_CAP)));
    const pairLink = frameLink("compare.html", frame, { a: "particles20", b: "particles21" }, [clock, other]);
    const pair = await parseClocks(pairLink.slice(pairLink.indexOf("?")), frame, 2);
    assert.deepEqual(pair.readings[0], readings);
    assert.equal(pair.readings[1].length, readings.length);
  }
  assert.ok((await encodeClock(liveReadings(135))).length < 80, "135 live frames take a few dozen characters");
});

test("a clock too long for a link is not encoded; links without clocks stay as they were", async () => {
  const next = chance(7);
  let ms = 0;
  assert.equal(await encodeClock(Array.from({ length: 10001 }, () => (ms += Math.floor(next() * 256)))), null);
  assert.equal(frameLink("particles20.html", 135, null, [null]), "particles20.html?frame=135");
  assert.deepEqual(await parseClocks("?frame=135", 135), { readings: [null], message: null });
  assert.deepEqual(await parseClocks(`?clock=${await encodeClock([0, 16])}`, null), { readings: [null], message: null });
});

test("clocks from anyone: each bad one is named, and the frame is replayed on the fixed step", async () => {
  const good = await encodeClock(liveReadings(135));
  // 1 MB of zeros deflates to about 1 kB: the page stops unpacking once past what the frame needs
  const bomb = await packed(new Uint8Array(1 << 20));
  // clock text, frame, the message's words
  const cases = [
    [good, 134, /holds 136 readings, not the 135 of main and frames 1 to 134/],
    [good, 136, /holds 136 readings, not the 137/],
    [good.slice(0, 20), 135, /does not unpack/],
    ["", 135, /is not base64url/],
    ["A", 135, /is not base64url/],
    ["abc+/=", 135, /is not base64url/],
    ["%3Cscript%3E", 135, /"<script>" is not base64url/],
    ["AAAA", 135, /does not unpack/],
    ["x".repeat(CLOCK_LINK_CHARS + 1), 135, new RegExp(`"x{20}…" is longer than ${CLOCK_LINK_CHARS} characters`)],
    [bomb, 10, /does not unpack to a clock of at most 11 readings/],
    [await packed(new Uint8Array([2, 0, 32])), 1, /is not a clock this page reads/],
    [await packed(new Uint8Array([1, 0, 255, 255])), 1, /ends inside a reading/],
    [await packed(new Uint8Array([1, 0, 255, 255, 255, 255, 255, 1])), 1, /ends inside a reading/],
    [await packed(new Uint8Array([1, 0, 9])), 1, /outside 0 to 2147483647 ms/],
    [await packed(new Uint8Array([1, 0, 128, 128, 128, 128, 16])), 1, /outside 0 to 2147483647 ms/],
  ];
  for (const [text, frame, words] of cases) {
    const { readings, message } = await parseClocks(`?frame=${frame}&clock=${text}`, frame);
    assert.deepEqual(readings, [null], text.slice(0, 30));
    assert.match(message, words, text.slice(0, 30));
    assert.match(message, new RegExp(`frame ${frame} is replayed on the 16 ms step`));
    assert.ok(message.length < 200, message);
  }
  const { readings, message } = await parseClocks(`?clock=${good}&clockb=AAAA`, 135, 2);
  assert.equal(readings[0].length, 136);
  assert.deepEqual([readings[1], /^clockb="AAAA"/.test(message)], [null, true]);
});

// What the embed, the compare page's pickers, the inspector's links and the editor read and write.
test("the embed's program and its full page, a pair named in part, a pick, an edit", () => {
  assert.equal(parseProgram("?program=particles05&frame=3"), "particles05");
  assert.equal(parseProgram("?frame=3"), null);
  // The embed's own keys go; the rest (the inspector's particle) goes on to the full page.
  const FULL_PAGE_CASES = [
    ["?program=particles05&particle=7", null, null, "particles05.html?particle=7"],
    ["?program=particles05&frame=9&clock=AAAA", 241, null, "particles05.html?frame=241"],
    ["?program=particles05&frame=9", 241, "Zm9v", "particles05.html?frame=241&clock=Zm9v"],
    ["?program=particles05&clock=AAAA", null, "Zm9v", "particles05.html"],
  ];
  for (const [search, frame, clock, href] of FULL_PAGE_CASES) {
    assert.equal(fullPageLink("particles05.html", search, frame, clock), href, search);
  }
  assert.deepEqual(pairNamed("?a=particles03&b=nope", NAMES), { a: "particles03" });
  assert.deepEqual(pairNamed("?b=particles14", NAMES), { b: "particles14" });
  assert.equal(withParticle("particles01.html?frame=5", 12), "particles01.html?frame=5&particle=12");
  assert.equal(withParticle("particles01.html", 0), "particles01.html?particle=0");
  assert.equal(withParticle("particles01.html", null), "particles01.html");
  for (const [hash, asks] of [["#edit=AAAA", true], ["#x=1&edit=AB", true], ["#edited=1", false], ["", false]]) {
    assert.equal(asksForEdit(hash), asks, hash);
  }
});
