// Writes vexo/internal/texmath/testdata/corpus.tsv: the formula corpus with where each formula
// came from and what KaTeX (display mode, errors thrown, no strict warnings) makes of it, as
// "origin<TAB>verdict<TAB>formula", the verdict "ok" or KaTeX's error. The formulas: those of
// KaTeX's README and contrib/*/test specs, the formula card's default, sympy's (corpus/sympy.txt,
// from sympy_corpus.py), probes of the dialect's edges (corpus/probes.txt) and the hand-written
// row of every command (dialect.tsv).
// Usage: cd tools/texmath-oracle/katex && npm ci && node corpus.mjs
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import katex from "katex";

const here = path.dirname(fileURLToPath(import.meta.url));
const data = path.join(here, "../../../vexo/internal/texmath/testdata");
const pkg = path.join(here, "node_modules/katex");
const rows = [];
const add = (origin, tex) => {
  if (tex.includes("\t") || tex.includes("\n")) tex = tex.replace(/[\t\n]/g, " ");
  rows.push([origin, tex]);
};

// String literals of JavaScript or TypeScript source that hold a backslash, unescaped.
const literals = (text) =>
  [...text.matchAll(/"((?:[^"\\\n]|\\.)*)"/g)].map((m) => JSON.parse(`"${m[1]}"`)).filter((s) => s.includes("\\"));

const readme = fs.readFileSync(path.join(pkg, "README.md"), "utf8");
for (const s of new Set(literals(readme))) add("katex README.md", s);
for (const dir of fs.readdirSync(path.join(pkg, "contrib"))) {
  const test = path.join(pkg, "contrib", dir, "test");
  if (!fs.existsSync(test)) continue;
  for (const file of fs.readdirSync(test)) {
    for (const s of new Set(literals(fs.readFileSync(path.join(test, file), "utf8")))) {
      add(`katex contrib/${dir}/test/${file}`, s);
    }
  }
}
add("formula card default", String.raw`\int_0^1 x^2\,dx = \frac{1}{3}`);
for (const line of fs.readFileSync(path.join(data, "corpus/sympy.txt"), "utf8").split("\n")) {
  if (line) add("sympy.latex (corpus/sympy.txt)", line);
}
for (const line of fs.readFileSync(path.join(data, "corpus/probes.txt"), "utf8").split("\n")) {
  if (line) add("hand-written probes of the dialect's edges (corpus/probes.txt)", line);
}
for (const line of fs.readFileSync(path.join(data, "dialect.tsv"), "utf8").split("\n")) {
  if (!line || line.startsWith("# ")) continue;
  add("dialect.tsv", line.slice(line.indexOf("\t") + 1));
}

const verdict = (tex) => {
  try {
    katex.__parse(tex, { displayMode: true, throwOnError: true, strict: "ignore" });
    return "ok";
  } catch (e) {
    return String(e.message).replace(/[\t\n]/g, " ");
  }
};
const out = [`# made by tools/texmath-oracle/katex/corpus.mjs with KaTeX ${katex.version}`];
for (const [origin, tex] of rows) out.push(`${origin}\t${verdict(tex)}\t${tex}`);
fs.writeFileSync(path.join(data, "corpus.tsv"), out.join("\n") + "\n");
console.log(`${rows.length} formulas`);
