// A reader's edit of one program, kept in the browser's local storage until Reset: the files
// that differ from the shipped ones, by repo path. Running someone else's edit from a link sets
// the reader's own aside, under a key of its own, until they bring it back.

const KEY_PREFIX = "particles.edit.";  // + program name: the storage key of its edit
const ASIDE_PREFIX = "particles.edit-aside.";  // + program name: the reader's edit set aside for a link's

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

// The reader's own edit of `program` set aside while a link's edit is theirs to run, or null.
export function editAside(program) {
  return keptEdit(program, ASIDE_PREFIX);
}

// Sets `files` aside as the reader's own edit of `program`; none when it is empty.
export function setAside(program, files) {
  return keepEdit(program, files, ASIDE_PREFIX);
}

// Whether two edits ({ path: text }) change the same files in the same way.
export function sameEdit(one, other) {
  const paths = Object.keys(one ?? {});
  return paths.length === Object.keys(other ?? {}).length && paths.every((path) => one[path] === other[path]);
}
