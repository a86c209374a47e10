// The edit as it leaves the page: a patch that git apply takes (Download patch), and a link that
// carries it (Link to this edit; the link's packing is share.mjs's).
import { button, make } from "./dom.mjs";
import { patchOf } from "./patch.mjs";
import { EditTooLarge, fragmentFor } from "./share.mjs";

export class EditLinks {
  // `edited()`: the files that differ from the `shipped` ones; `say(text)`: the status line.
  constructor(program, shipped, edited, say) {
    this.program = program;
    this.shipped = shipped;
    this.edited = edited;
    this.say = say;
    this.tooLarge = null;  // why the last edit asked for was too large for a link
    this.downloadButton = button("editor-download", "Download patch", "A patch that git apply takes in a clone",
      () => this.download());
    this.shareButton = button("editor-share", "Link to this edit", "A link that carries your edit", () => this.share());
    this.shareOut = make("p", { id: "editor-share-out", className: "editor-share-out", hidden: true }, make("a"));
  }

  // Download and Link offered while there is an edit.
  offer(any) {
    this.downloadButton.disabled = !any;
    this.shareButton.disabled = !any;
  }

  patch() {
    return patchOf(Object.fromEntries(this.shipped), this.edited());
  }

  download() {
    const url = URL.createObjectURL(new Blob([this.patch()], { type: "text/x-diff" }));
    const link = make("a", { href: url, download: `${this.program}-edit.patch` });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }

  // The link's fragment for `edit`, or `otherwise` when it is too large for a link (and then the
  // status line says so: the link to a frame shows the shipped program's).
  async fragmentOr(edit, otherwise) {
    try {
      return await fragmentFor(this.program, edit);
    } catch (error) {
      if (!(error instanceof EditTooLarge)) throw error;
      this.tooLarge = error.message;
      return otherwise;
    }
  }

  async share() {
    const href = new URL(location.href);
    const fragment = await this.fragmentOr(this.edited(), null);
    if (fragment === null) {
      this.shareOut.hidden = true;
      this.say(this.tooLarge);
      return;
    }
    href.hash = fragment;
    const anchor = this.shareOut.querySelector("a");
    anchor.href = href.href;
    anchor.textContent = href.href;
    this.shareOut.hidden = false;
  }
}
