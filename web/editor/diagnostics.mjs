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
