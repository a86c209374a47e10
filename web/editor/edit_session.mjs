// Whose edit the editor holds, and where it is kept: the reader's own edit written to the
// browser's storage as they type (storage.mjs); a link's edit shown but not kept until the reader
// runs it, their own then set aside and offered back. The flags (fromLink, unkept) are the view's
// state (editor_state.mjs); the reader's edit waiting to be set aside is this module's.
import { button, make } from "./dom.mjs";
import { editsAside, keepEdit, sameEdit, setAside, takeAside } from "./storage.mjs";

const KEEP_AFTER_MS = 300;  // ms of no typing before an edit is written to storage

export class EditSession {
  // `editor`: the composition (editor.mjs), for the texts, the status line and the view's flags.
  constructor(program, editor) {
    this.program = program;
    this.editor = editor;
    this.ownEdit = null;   // the reader's kept edit, while a link's is shown: set aside when that runs
    this.keepTimer = null; // the pending write of the edit to storage
    this.note = make("p", { id: "editor-note", className: "editor-note", hidden: true });
    this.asideText = make("span");
    this.asideBox = make("p", { id: "editor-aside", className: "editor-note", hidden: true }, this.asideText,
      button("editor-bring-back", "Bring back my edit", "Your edit back in the editor, in place of the link's",
        () => this.bringBack()));
  }

  // The reader typed: the edit is kept once they pause.
  changed() {
    clearTimeout(this.keepTimer);
    this.keepTimer = setTimeout(() => this.keep(), KEEP_AFTER_MS);
  }

  keep() {
    clearTimeout(this.keepTimer);
    const { fromLink, unkept } = this.editor.session;
    if (fromLink || unkept) return;  // a link's edit becomes the reader's only once they run it
    if (!keepEdit(this.program, this.editor.edited())) this.editor.say("This browser does not keep your edit across reloads.");
  }

  // The edit a link opened, shown but not run: it is the sender's code. The reader's own kept
  // edit, if any, is set aside when they run the link's, and offered back.
  openedFromLink(files, kept) {
    this.editor.setSession({ fromLink: true });
    this.ownEdit = kept && Object.keys(kept).length ? kept : null;
    this.editor.setTexts(files);
    this.note.textContent = "This edit came with the link you opened: it is someone else's code. Read it in the " +
      "tabs below (edited files are marked); nothing of it runs until you press Run." +
      (this.ownEdit ? " Your own edit of this program is kept: pressing Run sets it aside, and " +
        "“Bring back my edit” puts it back in the editor." : "");
    this.note.hidden = false;
  }

  // Run pressed on `edit`: a link's edit becomes the reader's own, theirs set aside (a browser
  // that will not keep it aside keeps it as it was, and the link's edit runs unkept).
  running(edit) {
    if (!this.editor.session.fromLink) return;
    this.note.hidden = true;
    const unkept = Boolean(this.ownEdit) && !sameEdit(this.ownEdit, edit) && !setAside(this.program, this.ownEdit);
    this.editor.setSession({ fromLink: false, unkept });
    this.ownEdit = null;
    this.keep();
    this.offerAside();
  }

  // Shows the offer of the reader's own edits, set aside for links', if there are any.
  offerAside() {
    const count = editsAside(this.program).length;
    this.asideText.textContent = count > 1
      ? `${count} edits of yours of this program were set aside when you ran links' edits; the latest comes ` +
        "back first. "
      : "Your own edit of this program was set aside when you ran a link's edit. ";
    this.asideBox.hidden = count === 0;
  }

  // The reader's latest edit set aside back in the editor, kept again as theirs; the link's is let go.
  bringBack() {
    const aside = takeAside(this.program);
    if (!aside) return;
    this.editor.setTexts(aside);
    this.editor.setSession({ unkept: false });
    this.keep();
    this.offerAside();
    this.editor.say("Your own edit is back in the editor: press Run to run it.");
  }

  // Reset: the kept edit is forgotten, and the link's address with it.
  forget() {
    this.editor.setSession({ fromLink: false, unkept: false });
    this.note.hidden = true;
    keepEdit(this.program, {});
    if (location.hash) history.replaceState(null, "", location.pathname + location.search);
  }
}
