// A few changes to begin with, for each family's pages: the file, the line to change (found by
// its text, so the list follows the sources), the value to try on it and what the change shows.
// Each one changes the program's picture at its gallery frame: a suggestion only goes where the
// program reads the constant it names (`when`: a choice the page of choices must make).

// On every program's page of choices.
const POOL = {
  file: "page", find: "constexpr int kParticleCount", to: "10",
  say: "The pool: try 10 particles, or ten times as many.",
};

// By the effect header a page of choices includes; a point names its file when it is another.
const BY_EFFECT = {
  "effects/ballistic/tumbling_fountain.h": [
    { find: "constexpr double kTumblingLaunchSpeed", to: "25",
      say: "The launch speed: 25 throws the fountain out of view, 8 keeps it low." },
    { find: "constexpr double kTumblingFade", to: "0.01", say: "The fade: 0.01 leaves long bright trails, 0.2 only sparks." },
  ],
  "effects/ballistic/linked_fountain.h": [
    { find: "constexpr double kLinkedLaunchSpeed", to: "20", say: "The launch speed: 20 spreads the shapes wide." },
    { find: "constexpr double kLinkedFadeFactor", to: "0.01",
      say: "The fade: 0.01 keeps the shapes lit for their whole flight." },
  ],
  "effects/flat/flat_fountain.h": [
    { find: "constexpr double kLaunchSpeed", to: "15", say: "The launch speed: 15 sends the fountain above the view." },
    { find: "constexpr double kFade", to: "0.1", say: "The fade: 0.1 dims each particle within a few frames." },
  ],
  "effects/cone/cone_fountain.h": [
    { find: "constexpr float kHalfGravity", to: "1.0f", say: "Gravity: 1.0 lets the cone rise far higher." },
    // The Brightness-coloured cones end their flights at the floor, with the slow fade.
    { when: "cone::kSlowFade", find: "constexpr double kSlowFade", to: "0.05",
      say: "The fade: 0.05 puts the particles out before they reach the floor." },
    { when: "cone::kFastFade", find: "constexpr double kFastFade", to: "0.1", say: "The fade: 0.1 ends each flight sooner." },
  ],
  "effects/streak/streak_fountain.h": [
    { find: "constexpr float kHalfGravity", to: "10.0f", say: "Gravity: 10.0 pulls the streaks down twice as hard." },
    { when: "Decay::ByFlightTime", find: "constexpr double kTimeDecay", to: "0.01",
      say: "The fade: 0.01 keeps the streaks bright much longer." },
    { when: "Decay::ByHeight", find: "constexpr double kHeightDecay", to: "0.01",
      say: "The fade by height: 0.01 puts out the streaks that climb or fall far." },
  ],
  "effects/timed-streak/timed_streak.h": [
    { find: "constexpr double kDecayPerHeight", to: "0.01", say: "The fade by height: 0.01 dims the streaks as they climb." },
    { file: "effects/timed-streak/timed_streak.cpp", find: "constexpr float kLaunchSpeed", to: "20.0f",
      say: "The launch speed: 20 makes the jet twice as long." },
  ],
  "effects/quad-jet/quad_jet.h": [
    { when: "HalfSize::ColourOverBrightness", find: "constexpr double kSizeNumerator", to: "0.3",
      say: "The size of the quads: 0.3 makes them three times as large." },
    { when: "HalfSize::AgeOverBrightness,", find: "constexpr double kBrightnessOffset", to: "0.5",
      say: "The size of the squares: 0.5 added to the brightness before it divides the age keeps them small." },
    { when: "Corners::TenthSquare", find: "constexpr double kTenthDivisor", to: "3.0",
      say: "The size of the squares: a third of the half-size in place of a tenth makes them larger." },
    { when: "Decay::ByAge", find: "constexpr double kDecayPerAge", to: "0.2", say: "The fade with age: 0.2 keeps the jet short." },
    { when: "Decay::ByHeight", find: "constexpr double kDecayPerHeight", to: "0.05",
      say: "The fade by height: 0.05 keeps the bars low." },
  ],
};

// The starting points of a page, [{ path, line, say, to }], for the page of choices `page` and
// `texts` (Map path -> text) of the files it shows; a point whose line is not found is left out.
export function startingPoints(page, texts) {
  const pageText = texts.get(page) ?? "";
  const effect = [...texts.keys()].find((path) => pageText.includes(`#include "${path}"`) && BY_EFFECT[path]);
  const ours = effect ? BY_EFFECT[effect].filter(({ when }) => !when || pageText.includes(when)) : [];
  const points = [{ ...POOL, file: page }, ...ours.map((p) => ({ file: effect, ...p }))];
  return points.flatMap(({ file, find, to, say }) => {
    const index = (texts.get(file) ?? "").split("\n").findIndex((line) => line.includes(find));
    return index < 0 ? [] : [{ path: file, line: index + 1, say, to }];
  });
}

// `text` with the value on line `line` (counting from 1), the one after its `=`, made `to`;
// the text as it was when that line sets no value.
export function tryPoint(text, line, to) {
  const lines = text.split("\n");
  const changed = lines[line - 1]?.replace(/=\s*[-+.\w]+;/, `= ${to};`);
  if (changed === undefined) return text;
  lines[line - 1] = changed;
  return lines.join("\n");
}
