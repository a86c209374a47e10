// A reader's edit of one program, kept in the browser's local storage until Reset: the files
// that differ from the shipped ones, by repo path.

const KEY_PREFIX = "particles.edit.";  // + program name: the storage key of its edit

// The kept edit of `program` ({ path: text }), or null.
export function keptEdit(program) {
  try {
    const files = JSON.parse(localStorage.getItem(KEY_PREFIX + program) ?? "null");
    return files && typeof files === "object" && Object.keys(files).length ? files : null;
  } catch {
    return null;  // storage refused (private mode) or damaged: no edit
  }
}

// Keeps `files` as the edit of `program`; none when it is empty. False if the browser refused.
export function keepEdit(program, files) {
  try {
    if (Object.keys(files).length) localStorage.setItem(KEY_PREFIX + program, JSON.stringify(files));
    else localStorage.removeItem(KEY_PREFIX + program);
    return true;
  } catch {
    return false;
  }
}
