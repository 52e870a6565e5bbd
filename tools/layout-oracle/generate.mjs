// Writes flex_expectations.txt for the ui package's layout tests: seeded random flex trees and
// the boxes that a browser engine (the Debian chromium, headless, through puppeteer-core) and
// yoga-layout give them. Run `make layout-oracle` (it installs what it needs) or, with chromium
// installed, `npm ci && npm run generate` here; commit the output.
//
// Properties whose meaning the toolkit deliberately gives otherwise are left out or written in
// the toolkit's sense: every element sets its minimum sizes (no automatic minimum), a growing
// element's automatic basis is 0% (as the toolkit's Grow sets it), alignments are always given
// (a toolkit row centres by default), and there are no percentages, texts or out-of-flow boxes.
// The other differences are named where the trees are made.
import { writeFileSync } from "node:fs";
import puppeteer from "puppeteer-core";
import { here, openPage, seeded, version } from "./common.mjs";
import Yoga, { Align, BoxSizing, Direction, Edge, Errata, FlexDirection, Gutter, Justify, Wrap }
  from "yoga-layout";

const out = here + "../../vexo/ui/testdata/flex_expectations.txt";
const count = Number(process.env.TREES || 2500);
const { random, pick, chance, step } = seeded(0x1a7042);

// Alignments in the toolkit's numbering: start, centre, end, stretch, between, around, evenly.
const justifyCSS = ["flex-start", "center", "flex-end", "", "space-between", "space-around", "space-evenly"];
const alignCSS = ["flex-start", "center", "flex-end", "stretch"];
const contentCSS = justifyCSS.slice();
contentCSS[3] = "stretch";

function makeNode(depth, budget, parent) {
  const leafish = depth >= 4;
  const n = {
    row: chance(0.5) ? 1 : 0,
    rev: chance(0.15) ? 1 : 0,
    wrap: chance(0.7) ? 0 : chance(0.67) ? 1 : 2,
    j: pick([0, 1, 2, 4, 5, 6]),
    a: pick([0, 1, 2, 3]),
    s: chance(0.7) ? 8 : pick([0, 1, 2, 3]),
    ac: pick([0, 1, 2, 3, 4, 5, 6]),
    w: chance(leafish ? 0.2 : 0.6) ? null : step(160),
    h: chance(leafish ? 0.2 : 0.6) ? null : step(120),
    mw: chance(0.8) ? 0 : step(60),
    mh: chance(0.8) ? 0 : step(60),
    xw: chance(0.85) ? null : 20 + step(160),
    xh: chance(0.85) ? null : 20 + step(120),
    g: chance(0.6) ? 0 : pick([1, 2, 3]),
    sh: pick([0, 1, 1, 1, 2]),
    b: null,
    gx: chance(0.6) ? 0 : pick([2, 4, 8, 10]),
    gy: chance(0.6) ? 0 : pick([2, 4, 8, 10]),
    m: [0, 0, 0, 0].map(() => (chance(0.7) ? 0 : chance(0.9) ? pick([2, 4, 6, 8, 10]) : "a")),
    p: [0, 0, 0, 0].map(() => (chance(0.7) ? 0 : pick([1, 2, 4, 8]))),
    dir: chance(0.1) ? pick(["ltr", "rtl"]) : null,
    kids: [],
  };
  // A percentage basis resolves in the toolkit only against a width or a height given from
  // outside the content, not against a size that flexing made; where it does not resolve the
  // toolkit takes the element's own width or height, the browser its content. So 0% only in
  // rows and in columns of a given height, and only on elements without a width or height.
  // A pixel basis of a row's child bounds what it adds to the row's measured width in the
  // toolkit, as the current flex rules say, where the browser takes its width: so pixel bases
  // only in columns and in rows whose width is given.
  const pixelBasis = !parent || !parent.row || parent.w !== null;
  const percentBasis = (!parent || parent.row || parent.h !== null) && n.w === null && n.h === null;
  if (n.g > 0) {
    if (percentBasis && (chance(0.6) || !pixelBasis)) n.b = "0%";
    else if (pixelBasis) n.b = step(120);
    else n.g = 0;
  } else if (pixelBasis && chance(0.4)) {
    n.b = step(120);
  }
  // The toolkit measures a wrapping column as its widest child, not by its columns, and
  // breaks its lines only at a height it is given (the browser also at its maximum height).
  if (!n.row && n.wrap && n.w === null) n.w = step(160);
  if (!n.row && n.wrap && n.h === null) n.xh = null;
  if (!leafish) {
    const k = depth === 0 ? 1 + Math.floor(random() * 5) : pick([0, 0, 0, 1, 2, 2, 3, 4]);
    for (let i = 0; i < k && budget.left > 0; i++) {
      budget.left--;
      const kid = makeNode(depth + 1, budget, n);
      // The browser sizes the children of a wrapping column by their content, the toolkit
      // fits them to the column's width: they get a width of their own.
      if (!n.row && n.wrap && kid.w === null) kid.w = step(160);
      n.kids.push(kid);
    }
  }
  return n;
}

function makeTree() {
  const root = makeNode(0, { left: 19 });
  root.w = 40 + step(360);
  root.h = 40 + step(260);
  root.dir = chance(0.5) ? "rtl" : "ltr";
  root.m = [0, 0, 0, 0];
  return root;
}

function preorder(n, f) {
  f(n);
  n.kids.forEach((k) => preorder(k, f));
}

// The tree's line: one token group per node in pre-order, `depth:key=value,...`, defaults left
// out (start, stretch, auto self, start lines, automatic sizes, minimum 0, grow 0, shrink 1).
function encode(root) {
  const parts = [];
  const walk = (n, d) => {
    const kv = [];
    const put = (k, v, dflt) => {
      if (v !== dflt && v !== null) kv.push(`${k}=${v}`);
    };
    put("row", n.row, 0);
    put("rev", n.rev, 0);
    put("wrap", n.wrap, 0);
    put("j", n.j, 0);
    put("a", n.a, 3);
    put("s", n.s, 8);
    put("ac", n.ac, 0);
    put("w", n.w, null);
    put("h", n.h, null);
    put("mw", n.mw, 0);
    put("mh", n.mh, 0);
    put("xw", n.xw, null);
    put("xh", n.xh, null);
    put("g", n.g, 0);
    put("sh", n.sh, 1);
    put("b", n.b, null);
    put("gx", n.gx, 0);
    put("gy", n.gy, 0);
    if (n.m.some((v) => v !== 0)) kv.push("m=" + n.m.join("/"));
    if (n.p.some((v) => v !== 0)) kv.push("p=" + n.p.join("/"));
    put("dir", n.dir, null);
    parts.push(`${d}:${kv.join(",")}`);
    n.kids.forEach((k) => walk(k, d + 1));
  };
  walk(root, 0);
  return parts.join(" ");
}

function css(n, top) {
  const px = (v) => (v === "a" ? "auto" : `${v}px`);
  const s = [
    "display:flex", "box-sizing:border-box",
    top ? "position:absolute;left:0;top:0" : "position:relative",
    `flex-direction:${n.row ? "row" : "column"}${n.rev ? "-reverse" : ""}`,
    `flex-wrap:${["nowrap", "wrap", "wrap-reverse"][n.wrap]}`,
    `justify-content:${justifyCSS[n.j]}`,
    `align-items:${alignCSS[n.a]}`,
    `align-self:${n.s === 8 ? "auto" : alignCSS[n.s]}`,
    `align-content:${contentCSS[n.ac]}`,
    `width:${n.w === null ? "auto" : n.w + "px"}`,
    `height:${n.h === null ? "auto" : n.h + "px"}`,
    `min-width:${n.mw}px`, `min-height:${n.mh}px`,
    `max-width:${n.xw === null ? "none" : n.xw + "px"}`,
    `max-height:${n.xh === null ? "none" : n.xh + "px"}`,
    `flex-grow:${n.g}`, `flex-shrink:${n.sh}`,
    `flex-basis:${n.b === null ? "auto" : typeof n.b === "number" ? n.b + "px" : n.b}`,
    `column-gap:${n.gx}px`, `row-gap:${n.gy}px`,
    `margin:${n.m.map(px).join(" ")}`, `padding:${n.p.map(px).join(" ")}`,
  ];
  if (n.dir) s.push(`direction:${n.dir}`);
  return s.join(";");
}

function html(root) {
  const walk = (n, top) => `<div style="${css(n, top)}">${n.kids.map((k) => walk(k, false)).join("")}</div>`;
  return walk(root, true);
}

const yogaJustify = [Justify.FlexStart, Justify.Center, Justify.FlexEnd, null,
  Justify.SpaceBetween, Justify.SpaceAround, Justify.SpaceEvenly];
const yogaAlign = [Align.FlexStart, Align.Center, Align.FlexEnd, Align.Stretch,
  Align.SpaceBetween, Align.SpaceAround, Align.SpaceEvenly];
const edges = [Edge.Top, Edge.Right, Edge.Bottom, Edge.Left];

function yogaLayout(root, config) {
  const make = (n) => {
    const y = Yoga.Node.create(config);
    y.setBoxSizing(BoxSizing.BorderBox);
    y.setFlexDirection(n.row ? (n.rev ? FlexDirection.RowReverse : FlexDirection.Row)
      : (n.rev ? FlexDirection.ColumnReverse : FlexDirection.Column));
    y.setFlexWrap([Wrap.NoWrap, Wrap.Wrap, Wrap.WrapReverse][n.wrap]);
    y.setJustifyContent(yogaJustify[n.j]);
    y.setAlignItems(yogaAlign[n.a]);
    y.setAlignSelf(n.s === 8 ? Align.Auto : yogaAlign[n.s]);
    y.setAlignContent(yogaAlign[n.ac]);
    y.setWidth(n.w === null ? "auto" : n.w);
    y.setHeight(n.h === null ? "auto" : n.h);
    y.setMinWidth(n.mw);
    y.setMinHeight(n.mh);
    y.setMaxWidth(n.xw === null ? undefined : n.xw);
    y.setMaxHeight(n.xh === null ? undefined : n.xh);
    y.setFlexGrow(n.g);
    y.setFlexShrink(n.sh);
    if (n.b === null) y.setFlexBasisAuto();
    else if (typeof n.b === "number") y.setFlexBasis(n.b);
    else y.setFlexBasisPercent(0);
    y.setGap(Gutter.Column, n.gx);
    y.setGap(Gutter.Row, n.gy);
    n.m.forEach((v, i) => (v === "a" ? y.setMarginAuto(edges[i]) : y.setMargin(edges[i], v)));
    n.p.forEach((v, i) => y.setPadding(edges[i], v));
    if (n.dir) y.setDirection(n.dir === "rtl" ? Direction.RTL : Direction.LTR);
    n.kids.forEach((k, i) => y.insertChild(make(k), i));
    return y;
  };
  const y = make(root);
  y.calculateLayout(undefined, undefined, root.dir === "rtl" ? Direction.RTL : Direction.LTR);
  const rects = [];
  const read = (node, x0, y0) => {
    const l = node.getComputedLayout();
    const x = x0 + l.left, yy = y0 + l.top;
    rects.push([x, yy, l.width, l.height]);
    for (let i = 0; i < node.getChildCount(); i++) read(node.getChild(i), x, yy);
  };
  read(y, 0, 0);
  y.freeRecursive();
  return rects;
}

const num = (v) => String(Math.round(v * 10000) / 10000);
const line = (rects) => rects.map((r) => r.map(num).join(",")).join(" ");
const close = (a, b, tol) => a.every((r, i) => r.every((v, k) => Math.abs(v - b[i][k]) <= tol));

const trees = [];
for (let i = 0; i < count; i++) trees.push(makeTree());

const { browser, page, chromeVersion } = await openPage(puppeteer, "position:relative");
// Boxes of a batch of trees, and for every element whether its children's margin boxes leave
// its content box along the main axis or (across) the cross axis.
async function render(batch) {
  return page.evaluate((batch) => {
    const host = document.getElementById("host");
    return batch.map((h) => {
      host.innerHTML = h;
      const base = host.getBoundingClientRect();
      const divs = [...host.querySelectorAll("div")];
      const rects = divs.map((d) => {
        const r = d.getBoundingClientRect();
        return [r.left - base.left, r.top - base.top, r.width, r.height];
      });
      const over = divs.map((d) => {
        const s = getComputedStyle(d), r = d.getBoundingClientRect();
        const px = (v) => parseFloat(v) || 0;
        const box = [r.left + px(s.paddingLeft), r.top + px(s.paddingTop),
          r.right - px(s.paddingRight), r.bottom - px(s.paddingBottom)];
        let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
        for (const k of d.children) {
          const c = k.getBoundingClientRect(), m = getComputedStyle(k);
          x0 = Math.min(x0, c.left - px(m.marginLeft));
          y0 = Math.min(y0, c.top - px(m.marginTop));
          x1 = Math.max(x1, c.right + px(m.marginRight));
          y1 = Math.max(y1, c.bottom + px(m.marginBottom));
        }
        if (x0 === Infinity) return [false, false];
        const e = 0.02;
        const outX = x0 < box[0] - e || x1 > box[2] + e, outY = y0 < box[1] - e || y1 > box[3] + e;
        const row = s.flexDirection.startsWith("row");
        return [row ? outX : outY, row ? outY : outX];
      });
      return { rects, over };
    });
  }, batch);
}

// The toolkit starts overflowing lines at the main start whatever the justification, and
// places overflowing wrapped lines from the cross start: such elements are given start.
const browserRects = [];
let normalised = 0;
for (let i = 0; i < trees.length; i += 100) {
  const batch = trees.slice(i, i + 100);
  for (let round = 0; ; round++) {
    const got = await render(batch.map(html));
    let changed = false;
    batch.forEach((t, k) => {
      const nodes = [];
      preorder(t, (n) => nodes.push(n));
      got[k].over.forEach(([main, cross], j) => {
        const n = nodes[j];
        if (main && n.j !== 0) {
          n.j = 0;
          changed = true;
        }
        if (cross && n.wrap && n.ac !== 0) {
          n.ac = 0;
          changed = true;
        }
      });
    });
    if (!changed || round === 5) {
      browserRects.push(...got.map((g) => g.rects));
      break;
    }
    normalised++;
  }
}
await browser.close();

const config = Yoga.Config.create();
config.setPointScaleFactor(0);
config.setErrata(Errata.None);
const lines = [
  `# Generated by tools/layout-oracle/generate.mjs from ${chromeVersion} (headless) and yoga-layout ` +
    `${version("yoga-layout")}; ${count} trees of seed 0x1a7042. Do not edit.`,
  "# t <tree>, then b <browser boxes>, then y <yoga boxes>: 'y =' when yoga agrees within 0.01,",
  "# 'y !' when it differs by more than 1 somewhere (its own reading of the flex rules).",
  "# Boxes are x,y,w,h in pre-order, relative to the tree's top left.",
];
let yogaDiffers = 0;
trees.forEach((t, i) => {
  const b = browserRects[i];
  const y = yogaLayout(t, config);
  lines.push("t " + encode(t));
  lines.push("b " + line(b));
  if (close(b, y, 0.01)) {
    lines.push("y =");
  } else {
    yogaDiffers++;
    lines.push(close(b, y, 1) ? "y " + line(y) : "y !");
  }
});
writeFileSync(out, lines.join("\n") + "\n");
console.log(`layout-oracle: ${count} trees, yoga differs from the browser in ${yogaDiffers}`);
