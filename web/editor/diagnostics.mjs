// Clang's messages read into the lines they name: "path:line:column: severity: text", with the
// notes and source excerpts that follow each one kept with it.

const HEADLINE = /^(.+?):(\d+):(\d+): (error|warning|fatal error|note): (.*)$/;  // one message's first line

// The messages in clang's `output`, each { path, line, column, severity, text, detail }, where
// `pathOf(compilerPath)` gives the repo path of a file clang names (null for one outside our
// tree: such a message belongs to the line of ours it was reached from, or to no file).
// Notes are kept in the detail of the message before them.
export function parseDiagnostics(output, pathOf) {
  const found = [];
  let last = null;
  for (const line of output.split("\n")) {
    const match = HEADLINE.exec(line);
    if (!match) {
      if (last && line.trim() !== "" && !/^\d+ (error|warning)s? generated\.$/.test(line)) last.detail.push(line);
      continue;
    }
    const [, file, lineNumber, column, severity, text] = match;
    if (severity === "note" && last) {
      last.detail.push(line);
      continue;
    }
    last = {
      path: pathOf(file),
      line: Number(lineNumber),
      column: Number(column),
      severity: severity === "fatal error" ? "error" : severity,
      text,
      detail: [],
    };
    found.push(last);
  }
  return found;
}

// wasm-ld's "undefined symbol" lines in `output`, said for a reader: which call the page lacks
// and where it is to be had. [{ name, text }], one per name.
export function linkProblems(output) {
  const names = new Set([...output.matchAll(/undefined symbol: ([A-Za-z_][\w:<>,~ ()&*]*)/g)].map((m) => m[1].trim()));
  return [...names].map((name) => ({ name, text: linkProblem(name) }));
}

function linkProblem(name) {
  if (/^glut/.test(name)) {
    return `${name} is not in this page's GLUT, which has only the calls these programs make (the window, ` +
      "its display and reshape callbacks, glutPostRedisplay, glutSwapBuffers, the elapsed time, the main loop). " +
      "Native GLUT (freeglut) has it: download the patch and build the program natively to use it.";
  }
  if (/^(gl|glu)[A-Z]/.test(name)) {
    return `${name} is not among the GL calls this page's layer draws with. Native OpenGL has it: download ` +
      "the patch and build the program natively to use it.";
  }
  return `${name} is called but defined nowhere in the program.`;
}
