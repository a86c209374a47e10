// The facts line of a program's page ("1,000 particles · points") for the program that runs: read
// from its page of choices as it was compiled, so an edit's pool and primitive are the ones shown.

// The primitive each GL mode a page of choices may name draws, as the site's pages say it.
const MODES = {
  GL_POINTS: "points", GL_LINES: "lines", GL_LINE_LOOP: "line loop", GL_LINE_STRIP: "line strip",
  GL_TRIANGLES: "triangles", GL_TRIANGLE_STRIP: "triangle strip", GL_TRIANGLE_FAN: "triangle fan",
  GL_QUADS: "quads", GL_QUAD_STRIP: "quad strip", GL_POLYGON: "polygon",
};
// Under per-particle batching each step opens its own primitive: what each look draws.
const LOOKS = {
  "TumblingLook::Points": "points", "TumblingLook::TexturedSquares": "quads",
  "flat::kPushedSquares": "quads", "flat::kLineLoop": "line loop",
};

// The value of an integer expression of literals (digits, + - * / and brackets); null for any other.
function integerValue(expression) {
  const text = expression.replace(/\s+/g, "").replace(/'/g, "");
  if (!/^[\d+\-*/()]+$/.test(text)) return null;
  const tokens = text.match(/\d+|[+\-*/()]/g);
  let at = 0;
  const primary = () => {
    const token = tokens[at++];
    if (token === "(") {
      const value = sum();
      if (tokens[at++] !== ")") throw new Error("unbalanced");
      return value;
    }
    if (token === "-") return -primary();
    if (token === "+") return primary();
    if (!/^\d+$/.test(token ?? "")) throw new Error("not a number");
    return Number(token);
  };
  const product = () => {
    let value = primary();
    while (tokens[at] === "*" || tokens[at] === "/") value = tokens[at++] === "*" ? value * primary() : Math.trunc(value / primary());
    return value;
  };
  const sum = () => {
    let value = product();
    while (tokens[at] === "+" || tokens[at] === "-") value = tokens[at++] === "+" ? value + product() : value - product();
    return value;
  };
  try {
    const value = sum();
    return at === tokens.length && Number.isFinite(value) ? value : null;
  } catch {
    return null;
  }
}

// { pool, primitive } as the page shows them (pool "1,000"), from the page of choices `text`;
// `shipped` fills in what the text does not say plainly.
export function factsOf(source, shipped) {
  const text = source.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, " ");  // what the comments say is not what runs
  const poolMatch = /constexpr\s+int\s+kParticleCount\s*=\s*([^;]+);/.exec(text);
  const count = poolMatch ? integerValue(poolMatch[1]) : null;
  const pool = count !== null ? count.toLocaleString("en") : poolMatch ? poolMatch[1].trim() : shipped.pool;
  let primitive = shipped.primitive;
  if (/\.batching\s*=\s*Batching::PerParticle/.test(text)) {
    const look = Object.keys(LOOKS).find((name) => text.includes(name));
    if (look) primitive = LOOKS[look];
  } else {
    const mode = /\.primitive\s*=\s*(GL_\w+)/.exec(text);
    if (mode) primitive = MODES[mode[1]] ?? mode[1];
  }
  return { pool, primitive };
}
