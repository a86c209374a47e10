// An edit as a patch that `git apply` takes in a clone: a unified diff per changed file, with
// a/ and b/ paths relative to the repo root.
import { createTwoFilesPatch, FILE_HEADERS_ONLY } from "diff";

const CONTEXT_LINES = 3;  // unchanged lines around each change, as `git diff` gives

// The patch from `shipped` ({ path: text }) to `edited` ({ path: text }, the changed files only),
// files in path order; "" when nothing differs.
export function patchOf(shipped, edited) {
  return Object.keys(edited)
    .sort()
    .filter((path) => edited[path] !== shipped[path])
    .map((path) => `diff --git a/${path} b/${path}\n` +
      createTwoFilesPatch(`a/${path}`, `b/${path}`, shipped[path], edited[path], undefined, undefined,
        { context: CONTEXT_LINES, headerOptions: FILE_HEADERS_ONLY }))
    .join("");
}
