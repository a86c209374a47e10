// The pages' address, read and written here only: the program (the embed), the two programs (the
// compare page), the frame to show, the clock each run read on the way there, the particle picked
// and (in the fragment, web/editor/share.mjs packs it) an edit. Anyone writes links: a bad value
// gives a short message and the nearest sound state, never a throw.
import { LINK_STEP_MS } from "../runtime/rates.mjs";

const PROGRAM_KEY = "program";    // the embed's program
const PAIR_KEYS = ["a", "b"];     // the compare page's two programs
const FRAME_KEY = "frame";
const PARTICLE_KEY = "particle";  // the inspector's pick
export const EDIT_KEY = "edit";          // the fragment's field that holds an edit

export const FRAME_CAP = 100000;  // frames: the furthest a link may ask for (runs before the picture shows)

const WHOLE_NUMBER = /^[0-9]+$/;                 // digits only: no sign, point, exponent or space
const NEGATIVE_NUMBER = /^-[0-9]+(\.[0-9]*)?$/;  // a minus sign before a number

// The `frame` of a query string: { frame, message }. No `frame` at all: frame null (run live) and
// no message. A whole number up to FRAME_CAP: that frame. Anything else: frame 0 or FRAME_CAP and
// a message that says why.
export function parseFrame(search) {
  const params = new URLSearchParams(search);
  if (!params.has(FRAME_KEY)) return { frame: null, message: null };
  const text = params.get(FRAME_KEY);
  const shown = JSON.stringify(text.length > 20 ? text.slice(0, 20) + "…" : text);
  if (NEGATIVE_NUMBER.test(text) && Number(text) !== 0) {
    return { frame: 0, message: `frame=${shown} is negative: showing frame 0.` };
  }
  if (!WHOLE_NUMBER.test(text)) {
    return { frame: 0, message: `frame=${shown} is not a whole number: showing frame 0.` };
  }
  const digits = text.replace(/^0+(?=.)/, "");
  if (digits.length > String(FRAME_CAP).length || Number(digits) > FRAME_CAP) {
    return { frame: FRAME_CAP, message: `frame=${shown} is above ${FRAME_CAP}: showing frame ${FRAME_CAP}.` };
  }
  return { frame: Number(digits), message: null };
}

// The two programs of a compare page: { a, b, message }. Both named and known: a and b, no
// message. Otherwise a and b are null (the page shows the list of programs) and the message says
// which one is missing or unknown. `names` is the list of the site's programs.
export function parseCompare(search, names) {
  const params = new URLSearchParams(search);
  const problems = [];
  const picked = {};
  for (const key of PAIR_KEYS) {
    const text = params.get(key);
    if (text === null || text === "") {
      problems.push(`no program given as ${key}`);
    } else if (!names.includes(text)) {
      const shown = JSON.stringify(text.length > 20 ? text.slice(0, 20) + "…" : text);
      problems.push(`${key}=${shown} is not one of our programs`);
    } else {
      picked[key] = text;
    }
  }
  if (problems.length > 0) {
    return { a: null, b: null, message: `Comparing needs two programs: ${problems.join("; ")}. Pick two below.` };
  }
  return { a: picked.a, b: picked.b, message: null };
}

// Those of the compare page's two programs the address names rightly: { a, b }, each a name or absent.
export function pairNamed(search, names) {
  const params = new URLSearchParams(search);
  return Object.fromEntries(PAIR_KEYS.filter((key) => names.includes(params.get(key))).map((key) => [key, params.get(key)]));
}

// The embed's program: its name as the address gives it, or null.
export function parseProgram(search) {
  return new URLSearchParams(search).get(PROGRAM_KEY);
}

// The `particle` of a query string: a whole number, or null.
export function parseParticle(search) {
  const text = new URLSearchParams(search).get(PARTICLE_KEY);
  return text !== null && /^[0-9]{1,9}$/.test(text) ? Number(text) : null;
}

// `link` with the particle picked, when there is one.
export function withParticle(link, particle) {
  if (particle === null) return link;
  return `${link}${link.includes("?") ? "&" : "?"}${PARTICLE_KEY}=${particle}`;
}

// The page's own address with the particle picked, in place (no new history entry).
export function showParticle(particle) {
  const url = new URL(location.href);
  url.searchParams.set(PARTICLE_KEY, String(particle));
  history.replaceState(history.state, "", url);
}

// Whether the fragment (`location.hash`) carries an edit.
export function asksForEdit(hash) {
  return new RegExp(`(^#|&)${EDIT_KEY}=`).test(hash);
}

// The full page's address from an embed's (`search`): its frame, when one is shown paused, and the
// run's clock where it carries one, after the rest of the study parameters the embed was given.
export function fullPageLink(page, search, frame, clock = null) {
  const params = new URLSearchParams(search);
  for (const key of [PROGRAM_KEY, FRAME_KEY, ...CLOCK_KEYS]) params.delete(key);
  if (frame !== null) params.set(FRAME_KEY, String(frame));
  if (frame !== null && clock !== null) params.set(CLOCK_KEYS[0], clock);
  const query = params.toString();
  return query ? `${page}?${query}` : page;
}

// The address of one moment: `page` with frame N (and the compare page's pair, when given; and
// each run's clock, encoded by encodeClock, where it is not the fixed step's).
export function frameLink(page, frame, pair = null, clocks = []) {
  const params = new URLSearchParams();
  if (pair !== null) PAIR_KEYS.forEach((key) => params.set(key, pair[key]));
  params.set(FRAME_KEY, String(frame));
  clocks.forEach((clock, i) => {
    if (clock) params.set(CLOCK_KEYS[i], clock);
  });
  return `${page}?${params}`;
}

// A timed program's clock, as a link carries it: what main and each frame up to the link's read,
// whole ms. The readings go as their differences (the first from 0), zigzag LEB128 after a
// version byte, deflated (most differences repeat) and in base64url. Past CLOCK_LINK_CHARS the
// link carries none, and the linked page replays the fixed step.
const CLOCK_KEYS = ["clock", "clockb"];  // the first run's clock and the second's (the compare page's b)
export const CLOCK_LINK_CHARS = 8000;  // characters a link's clock may take (a live run of some 10,000 frames)
export const READING_CAP = 2 ** 31 - 1;  // ms: the most a clock reading may be (GLUT's clock is an int)
const CLOCK_VERSION = 1;
const VARINT_BYTES = 5;  // bytes of the longest difference (zigzag of ±READING_CAP)
const BASE64URL = /^[A-Za-z0-9_-]+$/;

// The input goes to a stream this many bytes at a time, each slice only once the output of the
// ones before has been read: a decompressor inflates all it is given at once, and a slice of
// deflated zeros this long inflates to at most about 0.5 MiB (deflate's ratio is at most 1032 to
// 1), so what a link unpacks to is held at most about the cap + 0.5 MiB, however it is made.
const SLICE_BYTES = 512;

// `bytes` (a Uint8Array) through a (de)compression stream, as one array; null as soon as the output
// passes `capBytes`. A stream's error (an input that is no deflate) is thrown. The clock's and the
// edit's (web/editor/share.mjs).
export async function pipeBytes(bytes, transform, capBytes = Infinity) {
  const writer = transform.writable.getWriter();
  const reader = transform.readable.getReader();
  // Each write waits for its slice to be taken, which waits for a read: the reads below pace it.
  const writing = (async () => {
    for (let at = 0; at < bytes.length; at += SLICE_BYTES) await writer.write(bytes.subarray(at, at + SLICE_BYTES));
    await writer.close();
  })();
  writing.catch(() => {});  // a failure shows at the reads; a cancelled read leaves the writes rejected
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.length;
    if (length > capBytes) {
      chunks.length = 0;
      await reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  await writing;
  const out = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

// As pipeBytes, null for an input that is no deflate too.
const through = (bytes, transform, capBytes) => pipeBytes(bytes, transform, capBytes).catch(() => null);

// The link's text of `readings` (main's, then frame 1's, 2's, …), or null when longer than CLOCK_LINK_CHARS.
export async function encodeClock(readings) {
  const bytes = [CLOCK_VERSION];
  let last = 0;
  for (const reading of readings) {
    const delta = reading - last;
    last = reading;
    let zigzag = delta >= 0 ? 2 * delta : -2 * delta - 1;
    do {
      const low = zigzag % 128;
      zigzag = Math.floor(zigzag / 128);
      bytes.push(zigzag > 0 ? low | 128 : low);
    } while (zigzag > 0);
  }
  const packed = await through(new Uint8Array(bytes), new CompressionStream("deflate-raw"));
  let binary = "";
  for (const byte of packed) binary += String.fromCharCode(byte);
  const text = btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return text.length > CLOCK_LINK_CHARS ? null : text;
}

// The readings a `clock` text holds for a link to `frame`: { readings, problem }. A sound text
// holds frame + 1 readings, from 0 to READING_CAP ms; otherwise readings is null and the problem says why.
async function decodeClock(text, frame) {
  if (text.length > CLOCK_LINK_CHARS) return { readings: null, problem: `is longer than ${CLOCK_LINK_CHARS} characters` };
  if (!BASE64URL.test(text) || text.length % 4 === 1) return { readings: null, problem: "is not base64url" };
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  const packed = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  const bytes = await through(packed, new DecompressionStream("deflate-raw"), 1 + (frame + 1) * VARINT_BYTES);
  if (bytes === null) return { readings: null, problem: `does not unpack to a clock of at most ${frame + 1} readings` };
  if (bytes[0] !== CLOCK_VERSION) return { readings: null, problem: "is not a clock this page reads" };
  const readings = [];
  let last = 0;
  for (let at = 1; at < bytes.length;) {
    let zigzag = 0;
    for (let shift = 1, i = 0; ; ++i, shift *= 128) {
      if (at >= bytes.length || i >= VARINT_BYTES) return { readings: null, problem: "ends inside a reading" };
      const byte = bytes[at++];
      zigzag += (byte & 127) * shift;
      if (byte < 128) break;
    }
    last += zigzag % 2 === 0 ? zigzag / 2 : -(zigzag + 1) / 2;
    if (last < 0 || last > READING_CAP) return { readings: null, problem: `reads a clock outside 0 to ${READING_CAP} ms` };
    readings.push(last);
  }
  if (readings.length !== frame + 1) {
    return { readings: null, problem: `holds ${readings.length} readings, not the ${frame + 1} of main and frames 1 to ${frame}` };
  }
  return { readings, problem: null };
}

// The clocks of a link to `frame`: { readings, message }, readings[i] the replayed readings of
// run i (CLOCK_KEYS[i]) or null (the fixed step). Without a frame, a clock is not looked at.
export async function parseClocks(search, frame, runs = 1) {
  const params = new URLSearchParams(search);
  const readings = [];
  const problems = [];
  for (const key of CLOCK_KEYS.slice(0, runs)) {
    const text = params.get(key);
    if (frame === null || text === null) {
      readings.push(null);
      continue;
    }
    const decoded = await decodeClock(text, frame);
    readings.push(decoded.readings);
    if (decoded.problem) {
      const shown = JSON.stringify(text.length > 20 ? text.slice(0, 20) + "…" : text);
      problems.push(`${key}=${shown} ${decoded.problem}`);
    }
  }
  const message = problems.length === 0 ? null
    : `${problems.join("; ")}: frame ${frame} is replayed on the ${LINK_STEP_MS} ms step instead, and may show another picture than the link's.`;
  return { readings, message };
}
