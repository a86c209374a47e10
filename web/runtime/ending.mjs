// How the end of a program is said on a page, one text for each reason: an exit, a trap, a worker
// that stopped answering, a main that never got through, and a failure in a frame's display the
// worker came back from (`kept`: it stays at the frame before). `how` is the runtime's "ended"
// event's detail (host.mjs). A page that shows no frames says none (`atFrame` false).
export function endText(name, how, { atFrame = true } = {}) {
  if (how.unresponsive) return `${name} does not answer.`;
  const when = how.kept && atFrame ? ` while drawing frame ${how.frame + 1}` : "";
  if (how.exit !== undefined) return `${name} ended with status ${how.exit}${when}.`;
  return `${name} stopped${when}: ${how.trap}`;
}

export function notStartedText(name, limitMs) {
  return `${name} did not get through main within ${limitMs / 1000} s (an endless loop?)`;
}
