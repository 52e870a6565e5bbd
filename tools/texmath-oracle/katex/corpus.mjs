// Writes vexo/internal/texmath/testdata/corpus.tsv: the formula corpus with where each formula
// came from and what KaTeX (display mode, errors thrown, no strict warnings) makes of it, as
// "origin<TAB>verdict<TAB>structure<TAB>formula", the verdict "ok" or KaTeX's error, the
// structure that of KaTeX's parse tree (below). The formulas: those of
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

// The group structure of a parse tree, normalised so that trees of two parsers compare: braces,
// fonts, colours and styles dissolve into their lists, spaces go, and each run of atoms is one
// "."; what remains is the nesting of scripts (S), fractions (F), roots (R), delimited groups (L
// with M for \middle), accents (A), braces (B), bars (O, U), arrays (Y, cells "&", rows ";") and
// line breaks (N). Keep in step with structure() in vexo/internal/texmath/corpus_test.cpp.
const dropped = new Set(["spacing", "kern", "mathchoice"]);
const dissolved = new Set(["ordgroup", "styling", "color", "font", "sizing", "mclass"]);
const list = (nodes) => {
  const out = [];
  const leaf = () => out.length && out[out.length - 1] === "." || out.push(".");
  for (const n of nodes ?? []) {
    if (dropped.has(n.type)) continue;
    if (dissolved.has(n.type)) {
      const inner = list(Array.isArray(n.body) ? n.body : [n.body]);
      for (const t of inner.split(" ").filter((t) => t)) t === "." ? leaf() : out.push(t);
      continue;
    }
    const one = (x) => (x ? list([x]) : "-");
    switch (n.type) {
      case "supsub": out.push(`S(${list(n.base ? [n.base] : [])})(${one(n.sub)})(${one(n.sup)})`); break;
      case "genfrac": out.push(`F(${list([n.numer])})(${list([n.denom])})`); break;
      case "sqrt": out.push(`R(${n.index ? list([n.index]) : ""})(${list([n.body])})`); break;
      case "leftright": out.push(`L(${list(n.body)})`); break;
      case "middle": out.push("M"); break;
      case "accent": out.push(`A(${list([n.base])})`); break;
      case "horizBrace": out.push(`B(${list([n.base])})`); break;
      case "overline": out.push(`O(${list([n.body])})`); break;
      case "underline": out.push(`U(${list([n.body])})`); break;
      case "array": out.push(`Y(${n.body.map((row) => row.map((c) => list([c])).join("&")).join(";")})`); break;
      case "cr": out.push("N"); break;
      default: leaf();
    }
  }
  return out.join(" ");
};

const verdict = (tex) => {
  try {
    return ["ok", list(katex.__parse(tex, { displayMode: true, throwOnError: true, strict: "ignore" }))];
  } catch (e) {
    return [String(e.message).replace(/[\t\n]/g, " "), ""];
  }
};
const out = [`# made by tools/texmath-oracle/katex/corpus.mjs with KaTeX ${katex.version}`];
for (const [origin, tex] of rows) {
  const [v, structure] = verdict(tex);
  out.push(`${origin}\t${v}\t${structure}\t${tex}`);
}
fs.writeFileSync(path.join(data, "corpus.tsv"), out.join("\n") + "\n");
console.log(`${rows.length} formulas`);
