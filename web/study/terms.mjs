// The note on a page's words (RenderState::A, kP45, Batching::PerParticle): open the first time
// a reader meets it, folded on the pages after, and as the reader last left it from then on.
const KEY = "particles.terms";  // local storage: "seen" once a page has shown the note open

const note = document.querySelector("details.terms");
if (note) {
  let seen = null;
  try {
    seen = localStorage.getItem(KEY);
  } catch {
    // no storage (a private window may refuse it): the note stays open
  }
  if (seen !== null) note.open = seen === "open";
  try {
    localStorage.setItem(KEY, seen ?? "folded");
    note.addEventListener("toggle", () => localStorage.setItem(KEY, note.open ? "open" : "folded"));
  } catch {
    // as above
  }
}
