// The page's canvas and the program that ran before it, side by side under one heading each
// ("Running now", "The last program that ran"), as the compare page shows two programs.

// Puts the canvas slot `mine` beside a new slot, for the program that ran before; returns that
// slot and the way back to `mine` alone.
export function besideSlot(mine) {
  const demo = mine.closest(".demo");
  const slot = document.createElement("div");
  slot.className = "study-canvas";
  slot.id = "canvas-slot-b";
  slot.dataset.canvasId = "canvas-previous";
  const side = (label, element) => {
    const part = document.createElement("div");
    part.append(Object.assign(document.createElement("p"), { className: "compare-label", textContent: label }), element);
    return part;
  };
  const pair = document.createElement("div");
  pair.className = "compare-pair editor-compare";
  pair.id = "editor-compare";
  mine.replaceWith(pair);
  pair.append(side("Running now", mine), side("The last program that ran", slot));
  demo.classList.add("comparing");
  return {
    slot,
    // `mine` alone again, where the pair was.
    remove() {
      pair.replaceWith(mine);
      demo.classList.remove("comparing");
    },
  };
}
