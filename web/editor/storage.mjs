// A reader's edit of one program, kept in the browser's local storage until Reset: the files
// that differ from the shipped ones, by repo path. Running someone else's edit from a link sets
// the reader's own aside, under a key of its own, until they bring it back; a second link's Run
// sets aside the edit kept then, after the first, so none is lost.

const KEY_PREFIX = "particles.edit.";  // + program name: the storage key of its edit
const ASIDE_PREFIX = "particles.edit-aside.";  // + program name: the reader's edits set aside for links'

// The kept edit of `program` ({ path: text }), or null.
export function keptEdit(program, prefix = KEY_PREFIX) {
  try {
    const files = JSON.parse(localStorage.getItem(prefix + program) ?? "null");
    return files && typeof files === "object" && Object.keys(files).length ? files : null;
  } catch {
    return null;  // storage refused (private mode) or damaged: no edit
  }
}

// Keeps `files` as the edit of `program`; none when it is empty. False if the browser refused.
export function keepEdit(program, files, prefix = KEY_PREFIX) {
  try {
    if (Object.keys(files).length) localStorage.setItem(prefix + program, JSON.stringify(files));
    else localStorage.removeItem(prefix + program);
    return true;
  } catch {
    return false;
  }
}

// The reader's own edits of `program` set aside, each when they ran a link's edit, the latest
// last; [] when there are none.
export function editsAside(program) {
  try {
    const stored = JSON.parse(localStorage.getItem(ASIDE_PREFIX + program) ?? "[]");
    const edits = Array.isArray(stored) ? stored : [stored];  // an edit stored alone is one edit
    return edits.filter((files) => files && typeof files === "object" && Object.keys(files).length);
  } catch {
    return [];
  }
}

function keepAside(program, edits) {
  try {
    if (edits.length) localStorage.setItem(ASIDE_PREFIX + program, JSON.stringify(edits));
    else localStorage.removeItem(ASIDE_PREFIX + program);
    return true;
  } catch {
    return false;
  }
}

// Sets `files` aside as the reader's own edit of `program`, after those set aside before (a
// second link's Run does not put out the first's). False if the browser refused to keep it.
export function setAside(program, files) {
  const edits = editsAside(program);
  if (edits.length && sameEdit(edits[edits.length - 1], files)) return true;
  return keepAside(program, [...edits, files]);
}

// The latest edit of `program` set aside, no longer kept aside; null when there is none.
export function takeAside(program) {
  const edits = editsAside(program);
  const latest = edits.pop() ?? null;
  keepAside(program, edits);
  return latest;
}

// Whether two edits ({ path: text }) change the same files in the same way.
export function sameEdit(one, other) {
  const paths = Object.keys(one ?? {});
  return paths.length === Object.keys(other ?? {}).length && paths.every((path) => one[path] === other[path]);
}
