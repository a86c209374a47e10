// The worker's GL context: put back to a fresh context's state for a new instance on it, lost
// and restored on a test's request, and what a test reads of it.
import { machine } from "./machine.mjs";

let loser = null;  // the WEBGL_lose_context extension a test lost the context with

// GL state as a fresh context has it, for a new instance on the same context: everything the
// layer's backend can change.
export function resetContext() {
  const gl = machine.context.gl;
  if (!gl || gl.isContextLost()) return;
  for (const cap of [gl.BLEND, gl.DEPTH_TEST, gl.CULL_FACE, gl.SCISSOR_TEST, gl.STENCIL_TEST, gl.POLYGON_OFFSET_FILL]) gl.disable(cap);
  gl.blendFunc(gl.ONE, gl.ZERO);
  gl.depthFunc(gl.LESS);
  gl.clearColor(0, 0, 0, 0);
  gl.clearDepth(1);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
  gl.pixelStorei(gl.PACK_ALIGNMENT, 4);
  gl.useProgram(null);
  gl.bindBuffer(gl.ARRAY_BUFFER, null);
  gl.bindTexture(gl.TEXTURE_2D, null);
  for (let i = 0; i < gl.getParameter(gl.MAX_VERTEX_ATTRIBS); i++) gl.disableVertexAttribArray(i);
}

// A lost context is kept from being dropped; once it is restored, `restored` draws on it.
export function watchContext(canvas, restored) {
  canvas.addEventListener("webglcontextlost", (event) => event.preventDefault());
  canvas.addEventListener("webglcontextrestored", () => {
    machine.webgl.forget();
    restored();
  });
}

// The context as a test looks at it: its attributes, the canvas's size, the viewport.
export function contextFacts() {
  const gl = machine.context.gl;
  return gl && {
    attributes: gl.getContextAttributes(),
    size: [machine.canvas.width, machine.canvas.height],
    drawingBuffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
    viewport: gl.isContextLost() ? null : Array.from(gl.getParameter(gl.VIEWPORT)),
    lost: gl.isContextLost(),
  };
}

export function loseContext() {
  loser = machine.context.gl.getExtension("WEBGL_lose_context");
  loser.loseContext();
  return true;
}

export function restoreContext() {
  loser.restoreContext();
  return true;
}

// The frame just drawn, as readPixels gives it (before the canvas is presented and cleared).
export function readFrame() {
  const gl = machine.context.gl;
  const pixels = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
  gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  return { frame: machine.frame, width: gl.drawingBufferWidth, height: gl.drawingBufferHeight, pixels };
}
