// The editor's own state, kept where CodeMirror keeps state: the file a state is of (a facet each
// file's state carries), and the session's flags (a field: a build under way, a link's edit not yet
// run, the reader's edit that could not be set aside). The one view shows one file's state at a
// time; the session's flags go with the view from file to file (see carried), and the parts of the
// page that show them (Run, Cancel) follow the view's state, not fields other modules set.
import { Facet, StateEffect, StateField } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

// The repository path of the file a state holds.
export const fileOf = Facet.define({ combine: (values) => values[0] ?? null });

// What the session is doing and holds to:
// - building: whose build is under way ("run", "tweak"; null: none), so Run waits for it;
// - fromLink: the texts are a link's edit the reader has not run yet (it is not kept);
// - unkept: the reader's own edit could not be set aside, so the link's edit that ran is not kept.
const SESSION_AT_START = Object.freeze({ building: null, fromLink: false, unkept: false });

// Some of the session's flags set ({ building: "run" }, say), the others left as they are.
export const setSession = StateEffect.define();

export const sessionField = StateField.define({
  create: () => SESSION_AT_START,
  update(session, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setSession)) session = Object.freeze({ ...session, ...effect.value });
    }
    return session;
  },
});

// The session's flags as the view's state has them.
export function sessionOf(view) {
  return view.state.field(sessionField);
}

// Shows the state of another file in `view`, the session's flags going with it.
export function showState(view, state) {
  const session = view.state.field(sessionField, false);
  view.setState(state);
  if (session) view.dispatch({ effects: setSession.of(session) });
}

// An extension that calls `shown(session)` whenever the session's flags change in the view.
export function watchSession(shown) {
  return EditorView.updateListener.of((update) => {
    const before = update.startState.field(sessionField, false);
    const after = update.state.field(sessionField, false);
    if (before !== after) shown(after);
  });
}
