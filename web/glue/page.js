// The page's side of a running program: hands Emscripten the canvas, passes canvas resizes on to
// the program's reshape, and shows a failure in the page as well as on the console.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");
  let size = [canvas.width, canvas.height]; // the size the program was last told

  function fail(text) {
    if (status) {
      status.textContent = text;
      status.hidden = false;
    }
    console.error(text);
  }

  window.Module = {
    canvas: canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onAbort: (what) => fail(`The program stopped: ${what}`),
    preRun: [
      () => {
        // Whoever changes the canvas's size (a script, a panel, a test), the program hears of it.
        new MutationObserver(() => {
          if (canvas.width !== size[0] || canvas.height !== size[1]) {
            size = [canvas.width, canvas.height];
            Module._pageResize(size[0], size[1]);
          }
        }).observe(canvas, { attributes: true, attributeFilter: ["width", "height"] });
      },
    ],
  };

  if (typeof WebAssembly !== "object") {
    fail("This browser cannot run WebAssembly.");
  }
})();
