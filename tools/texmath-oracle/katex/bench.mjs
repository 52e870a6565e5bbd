// The KaTeX peer of bench/texmath_bench.cpp: parses the formulas of a file (one a line) with
// katex.__parse in display mode, as the typesetter's reader would, after a warm-up that lets the
// JIT settle. Prints "per_formula_ns=N", the mean over the timed rounds.
// Usage: node bench.mjs FILE
import fs from "node:fs";
import katex from "katex";

const formulas = fs.readFileSync(process.argv[2], "utf8").split("\n").filter((s) => s);
const opts = { displayMode: true, throwOnError: true, strict: "ignore" };
const round = () => {
  for (const f of formulas) katex.__parse(f, opts);
};
for (let i = 0; i < 20; i++) round();
let rounds = 0;
const start = process.hrtime.bigint();
let now = start;
while (now - start < 2_000_000_000n) {
  round();
  rounds++;
  now = process.hrtime.bigint();
}
console.log(`per_formula_ns=${Number(now - start) / (rounds * formulas.length)}`);
