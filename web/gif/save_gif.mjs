// "Save frames a to b as GIF" on a program's page: the frames are drawn by an instance of their
// own in the page runtime's worker, on a canvas that is never shown, on the gallery's clock (16 ms
// a frame from a fresh start), so frame k is the gallery's frame k; each is read as drawn and
// encoded by gifenc, and the file is offered as a download. The instance is started as the page
// starts its own (web/runtime/run_start.mjs): the program the page runs, an edit or a dragged one
// with the values its numbers were dragged to, is the one saved.
import { GIFEncoder, applyPalette, quantize } from "gifenc";
import { startRun } from "../runtime/run_start.mjs";
import { endText } from "../runtime/ending.mjs";
import { FRAME_CAP } from "../study/address.mjs";
import { LINK_STEP_MS } from "../runtime/rates.mjs";
import { WINDOW } from "../facts.mjs";  // the programs' window, whose frames the gallery's GIFs hold

const MAX_FRAMES = 500;  // frames one GIF may hold: 300 x 300 frames of 10-60 kB each
const DELAY_MS = 40;            // each frame's time in the GIF, as the gallery's animations (4 cs)

// The range the fields ask for: { first, last } or { message } saying what is wrong with it.
function parseRange(firstText, lastText) {
  const whole = (text) => (/^[0-9]+$/.test(text.trim()) ? Number(text.trim()) : null);
  const first = whole(firstText), last = whole(lastText);
  if (first === null || last === null) return { message: "The frames are whole numbers, such as 101 and 110." };
  if (first < 1) return { message: "Frames are counted from 1." };
  if (last < first) return { message: `Frame ${last} comes before frame ${first}.` };
  if (last > FRAME_CAP) return { message: `Frames go up to ${FRAME_CAP}.` };
  if (last - first + 1 > MAX_FRAMES) return { message: `A GIF holds at most ${MAX_FRAMES} frames; this asks for ${last - first + 1}.` };
  return { first, last };
}

// readPixels gives the rows bottom up; a GIF's go top down.
function topDown({ width, height, pixels }) {
  const rows = new Uint8Array(pixels.length);
  const stride = width * 4;
  for (let y = 0; y < height; y++) rows.set(pixels.subarray((height - 1 - y) * stride, (height - y) * stride), y * stride);
  return rows;
}

// The GIF of frames first..last of `program` ({ name, wasm, timed, tweaks }, a run's) at width x height, as bytes;
// onFrame(k) hears of each frame read. `cancelled()` stops it between frames (null returned).
async function framesToGif(program, { first, last, width, height, onFrame = () => {}, cancelled = () => false }) {
  const canvas = document.createElement("canvas");  // never in the page: nothing of it is shown
  canvas.width = width;
  canvas.height = height;
  const instance = await startRun(canvas, { program, paused: true, seekTo: first, stepMs: LINK_STEP_MS });
  const failed = new Promise((_, reject) => {
    instance.on("ended", (how) => reject(new Error(endText(program.name, how))));
  });
  try {
    const gif = GIFEncoder();
    for (let frame = first; frame <= last; frame++) {
      if (cancelled()) return null;
      const read = await Promise.race([instance.framePixels(frame), failed]);
      const rgba = topDown(read);
      const palette = quantize(rgba, 256);
      gif.writeFrame(applyPalette(rgba, palette), read.width, read.height, { palette, delay: DELAY_MS });
      onFrame(frame);
    }
    gif.finish();
    return gif.bytes();
  } finally {
    instance.stop();
  }
}

// Offers `bytes` as the download `name`.
function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "image/gif" }));
  const link = Object.assign(document.createElement("a"), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Wires the page's form (#gif-form: #gif-first, #gif-last, #gif-save, #gif-status) to the page's
// running program, whichever it is (the shipped one or an edit that runs).
export function wireGifForm(study) {
  const form = document.getElementById("gif-form");
  if (!form) return;
  const status = document.getElementById("gif-status");
  const save = document.getElementById("gif-save");
  let busy = false;
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (busy) return;
    const range = parseRange(document.getElementById("gif-first").value, document.getElementById("gif-last").value);
    if (range.message) {
      status.textContent = range.message;
      return;
    }
    const run = study.runs[0];
    const { first, last } = range;
    busy = true;
    save.disabled = true;
    status.textContent = `Drawing frame ${first} …`;
    try {
      const bytes = await framesToGif(run.program, {
        first, last, width: WINDOW[0], height: WINDOW[1],
        onFrame: (frame) => { status.textContent = `Frame ${frame} of ${first} – ${last} …`; },
      });
      const name = `${run.program.name}-frames-${first}-${last}.gif`;
      download(bytes, name);
      status.textContent = `Saved ${name} (${last - first + 1} frames, ${Math.round(bytes.length / 1024)} kB).`;
    } catch (error) {
      status.textContent = `No GIF: ${error.message ?? error}`;
    } finally {
      busy = false;
      save.disabled = false;
    }
  });
}
