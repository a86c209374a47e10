// An edit carried in a link: the changed files, deflated and written in base64url after
// "#edit=" in the address, so the page's server never sees it and the link stays short.
import { EDIT_KEY as FRAGMENT_KEY, pipeBytes } from "../study/address.mjs";

const FORMAT = 1;             // the layout of the packed edit; a link of another is refused
const MAX_UNPACKED_BYTES = 1 << 20;  // bytes an edit may unpack to: a link cannot fill the page's memory

// An edit past MAX_UNPACKED_BYTES: too large to put in a link, or to open from one.
export class EditTooLarge extends Error {}

const MIB = (bytes) => (bytes / (1 << 20)).toFixed(1);

// `bytes` through a (de)compression stream, stopping with EditTooLarge as soon as the output passes
// MAX_UNPACKED_BYTES (the input fed a slice at a time: a bomb is refused while it inflates).
async function throughStream(bytes, stream) {
  const out = await pipeBytes(bytes, stream, MAX_UNPACKED_BYTES);
  if (out === null) throw new EditTooLarge("too large");
  return out;
}

function toBase64Url(bytes) {
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text).replaceAll("+", "-").replaceAll("/", "_").replace(/=+$/, "");
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error("the link's edit is not base64url");
  const binary = atob(text.replaceAll("-", "+").replaceAll("_", "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// The fragment ("#edit=...") that carries `files` ({ repo path: text }) for `program`. Throws
// EditTooLarge, with a message for the sender, when a page could not open it.
export async function fragmentFor(program, files) {
  const json = JSON.stringify({ format: FORMAT, program, files });
  const length = new TextEncoder().encode(json).length;
  if (length > MAX_UNPACKED_BYTES) {
    throw new EditTooLarge(`Your edit is too large to share in a link: ${MIB(length)} MiB, and a page opens ` +
      `at most ${MIB(MAX_UNPACKED_BYTES)} MiB of edit. Download patch gives all of it.`);
  }
  const packed = await throughStream(new TextEncoder().encode(json), new CompressionStream("deflate-raw"));
  return `#${FRAGMENT_KEY}=${toBase64Url(packed)}`;
}

// The edit a fragment carries, as { program, files }; null when it carries none. Throws with a
// reader's message when the fragment names an edit that cannot be read. Only `allowed` paths
// (the files the page lets a reader edit) may appear in it.
export async function editFromFragment(hash, allowed) {
  const fields = new URLSearchParams(hash.replace(/^#/, ""));
  const packed = fields.get(FRAGMENT_KEY);
  if (packed === null) return null;
  let edit;
  try {
    const json = await throughStream(fromBase64Url(packed), new DecompressionStream("deflate-raw"));
    edit = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(json));
  } catch (error) {
    if (error instanceof EditTooLarge) {
      throw new Error(`The link's edit is too large to open: it unpacks to more than ${MIB(MAX_UNPACKED_BYTES)} MiB, ` +
        "the most a page takes from a link. It was not opened.");
    }
    throw new Error("The link's edit is damaged (cut short or changed) and was not opened.");
  }
  const files = edit && typeof edit.files === "object" && edit.files !== null ? edit.files : null;
  if (!edit || edit.format !== FORMAT || typeof edit.program !== "string" || !files) {
    throw new Error("The link's edit is not one this page can read.");
  }
  for (const [path, text] of Object.entries(files)) {
    if (!allowed.has(path) || typeof text !== "string") {
      throw new Error(`The link's edit changes ${JSON.stringify(path)}, which this page does not let a reader edit.`);
    }
  }
  return { program: edit.program, files };
}
