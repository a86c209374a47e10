// What a study page's address asks for: the frame to show and, on the compare page, two programs.
// Anyone writes links: a bad value gives a short message and the nearest sound state, never a throw.

export const FRAME_CAP = 100000;  // frames: the furthest a link may ask for (runs before the picture shows)

const WHOLE_NUMBER = /^[0-9]+$/;                 // digits only: no sign, point, exponent or space
const NEGATIVE_NUMBER = /^-[0-9]+(\.[0-9]*)?$/;  // a minus sign before a number

// The `frame` of a query string: { frame, message }. No `frame` at all: frame null (run live) and
// no message. A whole number up to FRAME_CAP: that frame. Anything else: frame 0 or FRAME_CAP and
// a message that says why.
export function parseFrame(search) {
  const params = new URLSearchParams(search);
  if (!params.has("frame")) return { frame: null, message: null };
  const text = params.get("frame");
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
  for (const key of ["a", "b"]) {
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

// The address of one moment: `page` with frame N (and the compare page's pair, when given).
export function frameLink(page, frame, pair = null) {
  const params = new URLSearchParams();
  if (pair !== null) {
    params.set("a", pair.a);
    params.set("b", pair.b);
  }
  params.set("frame", String(frame));
  return `${page}?${params}`;
}
