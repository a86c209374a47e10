// A few changes to begin with, for each family's pages: the file, the line to change (found by
// its text, so the list follows the sources) and what the change shows.

// On every program's page of choices.
const POOL = {
  file: "page", find: "constexpr int kParticleCount", say: "The pool: try ten times as many particles, or ten.",
};

// By the effect header a page of choices includes; a point names its file when it is another.
const BY_EFFECT = {
  "effects/ballistic/tumbling_fountain.h": [
    { find: "constexpr double kTumblingLaunchSpeed",
      say: "The launch speed: 25 throws the fountain out of view, 8 keeps it low." },
    { find: "constexpr double kTumblingFade", say: "The fade: 0.01 leaves long bright trails, 0.2 only sparks." },
  ],
  "effects/ballistic/linked_fountain.h": [
    { find: "constexpr double kLinkedLaunchSpeed", say: "The launch speed: 20 spreads the shapes wide." },
    { find: "constexpr double kLinkedFadeFactor", say: "The fade: 0.01 keeps the shapes lit for their whole flight." },
  ],
  "effects/flat/flat_fountain.h": [
    { find: "constexpr double kLaunchSpeed", say: "The launch speed: 15 sends the fountain above the view." },
    { find: "constexpr double kFade", say: "The fade: 0.1 dims each particle within a few frames." },
  ],
  "effects/cone/cone_fountain.h": [
    { find: "constexpr float kHalfGravity", say: "Gravity: 1.0 lets the cone rise far higher." },
    { find: "constexpr double kFastFade", say: "The fade: 0.1 ends each flight sooner." },
  ],
  "effects/streak/streak_fountain.h": [
    { find: "constexpr float kHalfGravity", say: "Gravity: 10.0 pulls the streaks down twice as hard." },
    { find: "constexpr double kTimeDecay", say: "The fade: 0.01 keeps the streaks bright much longer." },
  ],
  "effects/timed-streak/timed_streak.h": [
    { find: "constexpr double kDecayPerHeight", say: "The fade by height: 0.01 dims the streaks as they climb." },
    { file: "effects/timed-streak/timed_streak.cpp", find: "constexpr float kLaunchSpeed",
      say: "The launch speed: 20 makes the jet twice as long." },
  ],
  "effects/quad-jet/quad_jet.h": [
    { find: "constexpr double kSizeNumerator", say: "The size of the quads: 0.3 makes them three times as large." },
    { find: "constexpr double kDecayPerAge", say: "The fade with age: 0.2 keeps the jet short." },
  ],
};

// The starting points of a page, [{ path, line, say }], for the page of choices `page` and
// `texts` (Map path -> text) of the files it shows; a point whose line is not found is left out.
export function startingPoints(page, texts) {
  const pageText = texts.get(page) ?? "";
  const effect = [...texts.keys()].find((path) => pageText.includes(`#include "${path}"`) && BY_EFFECT[path]);
  const points = [{ ...POOL, file: page }, ...(effect ? BY_EFFECT[effect].map((p) => ({ file: effect, ...p })) : [])];
  return points.flatMap(({ file, find, say }) => {
    const index = (texts.get(file) ?? "").split("\n").findIndex((line) => line.includes(find));
    return index < 0 ? [] : [{ path: file, line: index + 1, say }];
  });
}
