// Typesets formulas (one per line of the file named by the argument) in display mode with
// MathJax's SVG output and the New Computer Modern font, and prints for each its box in ems:
// "width<TAB>ascent<TAB>descent", or "error<TAB>message". With --bench it prints only the mean
// time per formula as per_formula_ns=N (typesetting and writing the SVG text).
import {readFileSync} from 'node:fs';
import {mathjax} from '@mathjax/src/js/mathjax.js';
import {TeX} from '@mathjax/src/js/input/tex.js';
import {SVG} from '@mathjax/src/js/output/svg.js';
import {liteAdaptor} from '@mathjax/src/js/adaptors/liteAdaptor.js';
import {RegisterHTMLHandler} from '@mathjax/src/js/handlers/html.js';
import '@mathjax/src/js/input/tex/base/BaseConfiguration.js';
import '@mathjax/src/js/input/tex/ams/AmsConfiguration.js';
import '@mathjax/src/js/input/tex/color/ColorConfiguration.js';
import {MathJaxNewcmFont} from '@mathjax/mathjax-newcm-font/js/svg.js';

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);
// Every range of the font loaded up front, so that no formula waits for one.
mathjax.asyncLoad = (name) => import(name.replace(/^@mathjax\/mathjax-newcm-font\/js\//, '@mathjax/mathjax-newcm-font/js/'));
const output = new SVG({fontData: MathJaxNewcmFont, fontCache: 'none'});
const doc = mathjax.document('', {
  InputJax: new TeX({packages: ['base', 'ams', 'color'], formatError: (jax, err) => { throw err; }}),
  OutputJax: output,
});
await output.font.loadDynamicFiles();

const file = process.argv.slice(2).find((a) => !a.startsWith('--'));
const lines = readFileSync(file, 'utf8').split('\n').filter((l) => l.length > 0);
const bench = process.argv.includes('--bench');

function box(src) {
  const node = doc.convert(src, {display: true, em: 20, ex: 10, containerWidth: 100000});
  const svg = adaptor.firstChild(node);
  const vb = adaptor.getAttribute(svg, 'viewBox').split(/\s+/).map(Number);
  return {w: vb[2] / 1000, a: -vb[1] / 1000, d: (vb[3] + vb[1]) / 1000, svg};
}

if (bench) {
  for (const l of lines.slice(0, 200)) { try { box(l); } catch {} }  // warm the JIT
  const t0 = process.hrtime.bigint();
  let n = 0;
  for (const l of lines) {
    try { adaptor.outerHTML(box(l).svg); n++; } catch {}
  }
  const t1 = process.hrtime.bigint();
  console.log(`per_formula_ns=${Number(t1 - t0) / Math.max(1, n)}`);
} else {
  for (const l of lines) {
    try {
      const b = box(l);
      console.log(`${b.w.toFixed(4)}\t${b.a.toFixed(4)}\t${b.d.toFixed(4)}`);
    } catch (e) {
      console.log(`error\t${String(e.message).replace(/\s+/g, ' ')}`);
    }
  }
}
