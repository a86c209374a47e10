// The editor's hold on the page's running program: start a module in the page's canvas (bytes
// compiled here, or the shipped program for null) and hear how it went.

// The bridge for `program`'s page: run(wasm) resolves with { ok } once the module has drawn its
// first frame, or { ok: false, message } when it could not.
export function bridgeToPage(program) {
  return {
    async run() {
      return { ok: false, message: `${program}: this page cannot run an edited program yet.` };
    },
  };
}
