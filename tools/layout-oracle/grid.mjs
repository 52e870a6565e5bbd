// Writes grid_expectations.txt for the ui package's grid tests: seeded random grids and the
// boxes a browser engine (the Debian chromium, headless, through puppeteer-core) gives them.
// Run `make layout-oracle` (it installs what it needs) and commit the output.
//
// The grids keep to what the toolkit's grid means the same way as CSS: fraction columns are
// minmax(0, Nfr) (a toolkit fraction has no content minimum), items have pixel sizes or none
// (empty boxes, so no content is measured), a span of several tracks crosses only fixed or
// fraction tracks (the toolkit shares a spanning item's size among automatic tracks by its own
// rule), rows are automatic or fixed, and no item is locked to a row with an automatic column
// (the toolkit never adds a column for it). Fractions are whole, since fractions that sum to
// less than 1 leave the rest of the space empty in the toolkit, where CSS stretches automatic
// tracks into it; and tracks that overflow the grid are aligned to the start, since the
// toolkit distributes no negative free space.
import { writeFileSync } from "node:fs";
import puppeteer from "puppeteer-core";
import { here, openPage, seeded, version } from "./common.mjs";

const out = here + "../../vexo/ui/testdata/grid_expectations.txt";
const count = Number(process.env.GRIDS || 600);
const { random, pick, chance, step } = seeded(0x6a1d);

// Alignments in the toolkit's numbering; 8 is unset.
const contentCSS = { 0: "start", 1: "center", 2: "end", 4: "space-between", 5: "space-around", 6: "space-evenly", 8: "normal" };
const selfCSS = { 0: "start", 1: "center", 2: "end", 3: "stretch", 8: "auto" };
const itemsCSS = { 0: "start", 1: "center", 2: "end", 3: "stretch", 8: "normal" };

// Track kinds: 0 automatic, 1 fixed, 2 fraction.
function track(allowFr) {
  const k = allowFr ? pick([0, 1, 2, 2]) : pick([0, 1]);
  return { k, v: k === 1 ? 8 + step(80) : k === 2 ? pick([1, 1, 2, 3]) : 0 };
}

function makeGrid() {
  const g = {
    w: chance(0.7) ? 120 + step(280) : -1,
    h: chance(0.3) ? 60 + step(200) : -1,
    gx: chance(0.5) ? 0 : pick([2, 4, 8]),
    gy: chance(0.5) ? 0 : pick([2, 4, 8]),
    jc: pick([8, 8, 0, 1, 2, 4, 5, 6]),
    ac: pick([8, 8, 0, 1, 2, 4, 5, 6]),
    ji: pick([8, 8, 0, 1, 2]),
    ai: pick([8, 8, 0, 1, 2]),
    rtl: chance(0.25) ? 1 : 0,
    cols: [],
    rows: [],
    items: [],
  };
  const ncols = pick([0, 1, 2, 3, 3, 4]);
  for (let i = 0; i < ncols; i++) g.cols.push(track(g.w >= 0));
  const nrows = pick([0, 0, 1, 2]);
  for (let i = 0; i < nrows; i++) g.rows.push(track(false));
  const width = Math.max(ncols, 1);
  const colKind = (c) => (c < g.cols.length ? g.cols[c].k : 0);
  const rowKind = (r) => (r < g.rows.length ? g.rows[r].k : 0);
  const nitems = 1 + Math.floor(random() * 7);
  for (let i = 0; i < nitems; i++) {
    const it = {
      w: chance(0.6) ? 4 + step(60) : -1,
      h: chance(0.6) ? 4 + step(40) : -1,
      col: 0, row: 0, cs: 0, rs: 0,
      m: [0, 0, 0, 0].map(() => (chance(0.8) ? 0 : pick([2, 4, 6]))),
      js: pick([8, 8, 8, 0, 1, 2, 3]),
      as: pick([8, 8, 8, 0, 1, 2, 3]),
    };
    if (chance(0.3)) it.col = 1 + Math.floor(random() * (width + 1));
    if (it.col > 0 && chance(0.4)) it.row = 1 + Math.floor(random() * 3);
    // A span over several columns only where every spanned column is fixed or a fraction.
    if (chance(0.3)) {
      const start = it.col > 0 ? it.col - 1 : 0;
      const span = 2 + Math.floor(random() * 2);
      let ok = it.col > 0 && start + span <= g.cols.length;
      for (let c = start; ok && c < start + span; c++) ok = colKind(c) !== 0;
      if (ok) it.cs = span;
    }
    if (it.row > 0 && chance(0.3) && rowKind(it.row - 1) === 1 && rowKind(it.row) === 1 && it.row < g.rows.length) it.rs = 2;
    g.items.push(it);
  }
  // Automatic columns of placed items must not be crossed by automatic spans; also keep
  // spans inside the grid's columns.
  return g;
}

const px = (v) => `${v}px`;
function trackCSS(t) {
  return t.k === 1 ? px(t.v) : t.k === 2 ? `minmax(0, ${t.v}fr)` : "auto";
}
function html(g) {
  const cs = [
    "display:grid", "box-sizing:border-box", `direction:${g.rtl ? "rtl" : "ltr"}`,
    `column-gap:${px(g.gx)}`, `row-gap:${px(g.gy)}`,
    `justify-content:${contentCSS[g.jc]}`, `align-content:${contentCSS[g.ac]}`,
    `justify-items:${itemsCSS[g.ji]}`, `align-items:${itemsCSS[g.ai]}`,
    `grid-template-columns:${g.cols.length ? g.cols.map(trackCSS).join(" ") : "none"}`,
    `grid-template-rows:${g.rows.length ? g.rows.map(trackCSS).join(" ") : "none"}`,
    "grid-auto-flow:row", "grid-auto-columns:auto", "grid-auto-rows:auto",
  ];
  if (g.w >= 0) cs.push(`width:${px(g.w)}`);
  if (g.h >= 0) cs.push(`height:${px(g.h)}`);
  const kids = g.items.map((it) => {
    const s = ["box-sizing:border-box", "min-width:0", "min-height:0",
      `margin:${it.m.map(px).join(" ")}`, `justify-self:${selfCSS[it.js]}`, `align-self:${selfCSS[it.as]}`];
    if (it.w >= 0) s.push(`width:${px(it.w)}`);
    if (it.h >= 0) s.push(`height:${px(it.h)}`);
    const span = (n) => (n > 1 ? `span ${n}` : "span 1");
    s.push(`grid-column:${it.col > 0 ? it.col : "auto"} / ${span(it.cs)}`);
    s.push(`grid-row:${it.row > 0 ? it.row : "auto"} / ${span(it.rs)}`);
    return `<div style="${s.join(";")}"></div>`;
  });
  return `<div style="${cs.join(";")}">${kids.join("")}</div>`;
}

const grids = [];
for (let i = 0; i < count; i++) grids.push(makeGrid());

const { browser, page, chromeVersion } = await openPage(puppeteer, "position:relative;width:400px");
const rects = [];
for (let i = 0; i < grids.length; i += 100) {
  const part = grids.slice(i, i + 100);
  for (;;) {
    const got = await page.evaluate((batch) => {
      const host = document.getElementById("host");
      return batch.map((h) => {
        host.innerHTML = h;
        const base = host.getBoundingClientRect();
        const g = host.firstElementChild, s = getComputedStyle(g);
        const sum = (v) => v.split(" ").reduce((a, t) => a + (parseFloat(t) || 0), 0);
        const count = (v) => v.split(" ").filter((t) => t.endsWith("px")).length;
        const used = (tracks, gap) => sum(tracks) + Math.max(count(tracks) - 1, 0) * (parseFloat(gap) || 0);
        const r = g.getBoundingClientRect();
        return {
          rects: [...host.querySelectorAll("div")].map((d) => {
            const b = d.getBoundingClientRect();
            return [b.left - base.left, b.top - base.top, b.width, b.height];
          }),
          overX: used(s.gridTemplateColumns, s.columnGap) > r.width + 0.01,
          overY: used(s.gridTemplateRows, s.rowGap) > r.height + 0.01,
        };
      });
    }, part.map(html));
    let changed = false;
    got.forEach((r, k) => {
      const g = part[k];
      if (r.overX && g.jc !== 0 && g.jc !== 8) { g.jc = 0; changed = true; }
      if (r.overY && g.ac !== 0 && g.ac !== 8) { g.ac = 0; changed = true; }
    });
    if (!changed) {
      rects.push(...got.map((r) => r.rects));
      break;
    }
  }
}
await browser.close();

const round = (v) => Math.round(v * 1000) / 1000;
const lines = [
  `# Generated by tools/layout-oracle/grid.mjs (${count} grids, seed 0x6a1d) with ${chromeVersion}`,
  `# and puppeteer-core ${version("puppeteer-core")}; the grid tests read it.`,
  "# grid W H gapX gapY justify alignContent justifyItems alignItems rtl",
  "# cols/rows: count, then kind and value per track; item: w h col row colSpan rowSpan",
  "# margins (top right bottom left) justifySelf alignSelf; want: x y w h, container first",
];
grids.forEach((g, i) => {
  lines.push(`grid ${g.w} ${g.h} ${g.gx} ${g.gy} ${g.jc} ${g.ac} ${g.ji} ${g.ai} ${g.rtl}`);
  lines.push(`cols ${g.cols.length}${g.cols.map((t) => ` ${t.k} ${t.v}`).join("")}`);
  lines.push(`rows ${g.rows.length}${g.rows.map((t) => ` ${t.k} ${t.v}`).join("")}`);
  for (const it of g.items) {
    lines.push(`item ${it.w} ${it.h} ${it.col} ${it.row} ${it.cs} ${it.rs} ${it.m.join(" ")} ${it.js} ${it.as}`);
  }
  for (const r of rects[i]) lines.push(`want ${r.map(round).join(" ")}`);
  lines.push("end");
});
writeFileSync(out, lines.join("\n") + "\n");
console.log(`wrote ${grids.length} grids to ${out}`);
