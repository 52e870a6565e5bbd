// Writes vexo/internal/mermaid/testdata/oracle.json: for every diagram of the corpus, what
// mermaid itself reads (acceptance, nodes, labels, edges, subgraph members) and where its layout
// puts each node, and how many edge crossings Graphviz dot and dagre leave on the same graph.
// Test-only; run by run.sh, which installs the pinned packages and Debian's chromium and graphviz.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import dagre from '@dagrejs/dagre';
import puppeteer from 'puppeteer';

const require = createRequire(import.meta.url);
const here = path.dirname(new URL(import.meta.url).pathname);
const out = path.resolve(here, '../../vexo/internal/mermaid/testdata/oracle.json');
const mermaidDir = path.dirname(require.resolve('mermaid/package.json'));
const mermaidVersion = JSON.parse(readFileSync(path.join(mermaidDir, 'package.json'))).version;
const dagreVersion = JSON.parse(readFileSync(require.resolve('@dagrejs/dagre/package.json'))).version;
const dotVersion = execFileSync('dot', ['-V'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim() ||
  execFileSync('sh', ['-c', 'dot -V 2>&1'], { encoding: 'utf8' }).trim();

// ---- the corpus ----

// The mermaid blocks of the package's own READMEs.
function readmeBlocks(file) {
  const text = readFileSync(path.join(mermaidDir, file), 'utf8');
  const blocks = [];
  const re = /```mermaid\r?\n([\s\S]*?)```/g;
  for (let m; (m = re.exec(text));) blocks.push(m[1]);
  return blocks;
}

// Seeded random charts: mostly forward edges over n nodes, some labelled, a few subgraphs.
function mulberry32(a) {
  return () => {
    a |= 0; a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function randomChart(seed) {
  const rnd = mulberry32(seed);
  const pick = (k) => Math.floor(rnd() * k);
  const dirs = ['TB', 'LR', 'BT', 'RL'];
  const n = 6 + pick(25);
  const m = n + pick(n);
  let s = `flowchart ${dirs[seed % 4]}\n`;
  const withSub = seed % 3 === 0;
  let open = 0;
  for (let i = 0; i < n; i++) {
    if (withSub && pick(6) === 0 && open < 2) { s += `subgraph s${i} [group ${i}]\n`; open++; }
    s += `n${i}[node ${i}${pick(3) === 0 ? ' longer' : ''}]\n`;
    if (withSub && open > 0 && pick(4) === 0) { s += 'end\n'; open--; }
  }
  for (; open > 0; open--) s += 'end\n';
  const seen = new Set();
  for (let k = 0; k < m; k++) {
    let a = pick(n), b = pick(n);
    if (a === b) continue;
    if (a > b) [a, b] = [b, a];  // acyclic, so that every edge has a direction to compare
    if (seen.has(`${a},${b}`)) continue;
    seen.add(`${a},${b}`);
    s += `n${a} ${pick(5) === 0 ? '-->|yes|' : '-->'} n${b}\n`;
  }
  return s;
}

// One chart for every item of the dialect list (vexo/internal/mermaid/testdata/dialect.md).
const dialect = [
  ['shapes', 'flowchart TB\na[rect] --> b(rounded) --> c([stadium]) --> d[[subroutine]]\nd --> e[(cylinder)] --> f((circle)) --> g(((double)))\ng --> h>asymmetric] --> i{rhombus} --> j{{hexagon}}\nj --> k[/para/] --> l[\\alt\\] --> m[/trap\\] --> n[\\inv/]\n'],
  ['a node without a shape, then one', 'graph LR\nA --> B\nB[now a box]\n'],
  ['edge kinds', 'flowchart LR\na --- b\nb --> c\nc -.-> d\nd -.- e\ne ==> f\nf === g\ng --o h\nh --x i\ni <--> j\nj o--o k\nk x--x l\nl <-.-> m\nm <==> n\n'],
  ['extra length', 'flowchart TB\na --> b\na ---> c\na ----> d\na -..-> e\na ===> f\n'],
  ['labels in both forms', 'flowchart LR\na -->|one| b\nb -- two --> c\nc -. three .-> d\nd == four ==> e\n'],
  ['chains and groups', 'flowchart TB\na --> b --> c\nd & e --> f & g\n'],
  ['nested subgraphs with directions', 'flowchart LR\nsubgraph outer [Outer]\ndirection TB\nsubgraph inner [Inner]\ndirection LR\na --> b\nend\nc --> a\nend\nd --> outer\n'],
  ['subgraph direction kept', 'flowchart LR\nsubgraph s [down]\ndirection TB\na --> b --> c\nend\nx --> y --> z\n'],
  ['subgraph direction ignored when linked out', 'flowchart LR\nsubgraph s [down]\ndirection TB\na --> b --> c\nend\nx --> a\n'],
  ['subgraph directions nested', 'flowchart TB\nsubgraph o [outer]\ndirection LR\np --> q\nsubgraph i [inner]\ndirection BT\nr --> s\nend\nq --> r\nend\nm --> n\n'],
  ['subgraph direction around a linked subgraph', 'flowchart TB\nsubgraph o [outer]\ndirection LR\np --> q\nsubgraph i [inner]\nr --> s\nend\nq --> r\nend\n'],
  ['subgraph direction around a quiet subgraph', 'flowchart TB\nsubgraph o [outer]\ndirection LR\np --> q\nsubgraph i [inner]\ndirection BT\nr --> s\nend\nend\n'],
  ['subgraph direction around a quiet plain subgraph', 'flowchart TB\nsubgraph o [outer]\ndirection LR\np --> q\nsubgraph i [inner]\nr --> s\nend\nend\n'],
  ['comments and directives', '%%{init: {"theme": "dark"}}%%\nflowchart TD\n%% a comment\na --> b\n%%another\nb --> c\n'],
  ['front matter title', '---\ntitle: A titled chart\n---\nflowchart LR\na --> b\n'],
  ['quoted and entity labels', 'flowchart LR\na["a [quoted] (label)"] --> b["#quot;entity#quot; #35; #9829;"]\nb --> c[one<br>two<br/>three]\n'],
  ['markdown string', 'flowchart LR\na["`**bold** and _em_\n  second line`"] --> b\n'],
  ['looks and links read and ignored', 'flowchart LR\na --> b\nclassDef hot fill:#f00\nclass a hot\nb:::hot --> c\nstyle c fill:#0f0\nlinkStyle 0 stroke:#00f\nclick a "https://example.com"\n'],
  ['semicolons', 'graph TB; a-->b; b-->c;\n'],
  ['sequence arrows and blocks', 'sequenceDiagram\nparticipant A as Alice\nactor B as Bob\nparticipant C\nA->>B: solid arrow\nB-->>A: dotted arrow\nA->B: solid line\nB-->A: dotted line\nA-xC: cross\nC--xA: dotted cross\nA-)C: async\nC--)A: dotted async\nalt good\nA->>B: yes\nelse bad\nA->>C: no\nend\nopt maybe\nB->>C: perhaps\nend\npar first\nA->>B: one\nand second\nA->>C: two\nend\nloop every minute\nC->>C: tick\nend\nNote over A,B: a note\nNote left of C: another\n'],
  ['sequence autonumber and activations', 'sequenceDiagram\nautonumber\nAlice->>+John: Hello\nJohn->>+John: think\nJohn-->>-John: done\nJohn-->>-Alice: Hi\n'],
  ['pie with title and data', 'pie showData\ntitle Pets adopted\n"Dogs" : 42\n"Cats" : 42\n"Fish" : 0.5\n"Birds" : 15.5\n'],
  ['pie in rising order', 'pie\n"A" : 1\n"B" : 5\n"C" : 20\n'],
  ['unsupported type', 'erDiagram\nA ||--o{ B : has\n'],
  ['bad edge', 'flowchart LR\na -->\n'],
  ['unclosed subgraph', 'flowchart LR\nsubgraph s\na --> b\n'],
];

const corpus = [];
readmeBlocks('README.md').forEach((src, i) => corpus.push({ name: `mermaid README.md #${i + 1}`, source: src }));
readmeBlocks('README.zh-CN.md').forEach((src, i) => corpus.push({ name: `mermaid README.zh-CN.md #${i + 1}`, source: src }));
// npm bundles undici, whose docs hold a flowchart.
const npmRoot = execFileSync('npm', ['root', '-g'], { encoding: 'utf8' }).trim();
const undiciDoc = path.join(npmRoot, 'npm/node_modules/undici/docs/docs/api/api-lifecycle.md');
readmeBlocks(path.relative(mermaidDir, undiciDoc)).forEach((src, i) => corpus.push({ name: `npm's undici api-lifecycle.md #${i + 1}`, source: src }));
for (const [name, source] of dialect) corpus.push({ name: `dialect: ${name}`, source });
for (let seed = 1; seed <= 24; seed++) corpus.push({ name: `random ${seed}`, source: randomChart(seed) });

// ---- mermaid in the browser ----

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
  headless: true,
});
const page = await browser.newPage();
await page.setContent('<!doctype html><html><body><div id="c"></div></body></html>');
await page.addScriptTag({ path: path.join(mermaidDir, 'dist/mermaid.min.js') });

const read = await page.evaluate(async (cases) => {
  /* global mermaid, document */
  mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', flowchart: { htmlLabels: false } });
  const results = [];
  for (let i = 0; i < cases.length; i++) {
    const src = cases[i].source;
    const r = {};
    try {
      await mermaid.parse(src);
    } catch (e) {
      r.error = String(e && e.message ? e.message : e).split('\n')[0];
      results.push(r);
      continue;
    }
    const diagram = await mermaid.mermaidAPI.getDiagramFromText(src);
    r.type = diagram.type;
    if (diagram.type === 'pie' || diagram.type === 'sequence') {
      const { svg } = await mermaid.render(`d${i}`, src);
      const c = document.getElementById('c');
      c.innerHTML = svg;
      if (diagram.type === 'pie') {
        // Each slice's path starts at its first edge and arcs clockwise to its second.
        r.slices = [...c.querySelectorAll('path.pieCircle')].map((p) => {
          const n = p.getAttribute('d').match(/-?[\d.]+(?:e-?\d+)?/g).map(Number);
          const deg = (x, y) => ((Math.atan2(x, -y) * 180) / Math.PI + 360) % 360;
          return { start: deg(n[0], n[1]), end: deg(n[7], n[8]) };
        });
        r.legend = [...c.querySelectorAll('g.legend text')].map((t) => t.textContent.trim());
      } else {
        const db = diagram.db;
        r.participants = db.getActorKeys().map((k) => {
          const a = db.getActor(k);
          return { id: k, label: String(a.description ?? k), type: a.type ?? 'participant' };
        });
        r.messages = db.getMessages().map((m) => ({ from: m.from ?? '', to: m.to ?? '', text: String(m.message ?? ''), type: m.type }));
      }
      c.innerHTML = '';
      results.push(r);
      continue;
    }
    if (!/^flowchart/.test(diagram.type)) { results.push(r); continue; }
    const db = diagram.db;
    const verts = db.getVertices();
    const list = verts instanceof Map ? [...verts.values()] : Object.values(verts);
    r.direction = db.getDirection ? db.getDirection() : '';
    r.nodes = list.map((v) => ({ id: v.id, label: String(v.text ?? v.id), shape: v.type ?? '' }));
    r.edges = db.getEdges().map((e) => ({
      from: e.start, to: e.end, label: String(e.text ?? ''), type: e.type ?? '', stroke: e.stroke ?? '', length: e.length ?? 1,
    }));
    r.subgraphs = db.getSubGraphs().map((g) => ({ id: g.id, title: String(g.title ?? ''), members: g.nodes, dir: g.dir ?? '' }));
    const { svg } = await mermaid.render(`d${i}`, src);
    const c = document.getElementById('c');
    c.innerHTML = svg;
    const root = c.querySelector('svg');
    const origin = root.getBoundingClientRect();
    const boxes = {};
    for (const g of root.querySelectorAll('g.node')) {
      const m = /^(?:d\d+-)?flowchart-(.*)-\d+$/.exec(g.id);
      if (!m) continue;
      const b = g.getBoundingClientRect();
      boxes[m[1]] = { x: b.x - origin.x + b.width / 2, y: b.y - origin.y + b.height / 2, w: b.width, h: b.height };
    }
    for (const n of r.nodes) Object.assign(n, boxes[n.id] ?? {});
    c.innerHTML = '';
    results.push(r);
  }
  return results;
}, corpus);
await browser.close();

// ---- crossings ----

// Proper crossings between polylines of edges that share no end.
function crossings(polylines) {
  const side = (p, q, r) => (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
  const cross = (a, b, c, d) => side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
  let count = 0;
  for (let i = 0; i < polylines.length; i++) {
    for (let j = i + 1; j < polylines.length; j++) {
      const A = polylines[i], B = polylines[j];
      if (A.from === B.from || A.from === B.to || A.to === B.from || A.to === B.to) continue;
      for (let s = 1; s < A.points.length; s++) {
        for (let t = 1; t < B.points.length; t++) {
          if (cross(A.points[s - 1], A.points[s], B.points[t - 1], B.points[t])) count++;
        }
      }
    }
  }
  return count;
}

const rankdir = (d) => ({ TB: 'TB', TD: 'TB', BT: 'BT', LR: 'LR', RL: 'RL' })[d] ?? 'TB';

function dotCrossings(r) {
  const q = (s) => JSON.stringify(String(s));
  let dot = `digraph G {\nrankdir=${rankdir(r.direction)};\nnodesep=0.7; ranksep=0.7;\nnode [shape=box, fixedsize=true];\n`;
  const inSub = new Set();
  const emit = (g, depth) => {
    if (depth > 16) return '';
    let s = `subgraph ${q('cluster_' + g.id)} {\n`;
    for (const id of g.members) {
      const child = r.subgraphs.find((h) => h.id === id);
      if (child) s += emit(child, depth + 1);
      else { s += `${q(id)};\n`; inSub.add(id); }
    }
    return s + '}\n';
  };
  const nested = new Set(r.subgraphs.flatMap((g) => g.members));
  for (const g of r.subgraphs) if (!nested.has(g.id)) dot += emit(g, 0);
  for (const n of r.nodes) {
    dot += `${q(n.id)} [width=${((n.w ?? 80) / 72).toFixed(3)}, height=${((n.h ?? 40) / 72).toFixed(3)}];\n`;
  }
  const ids = new Set(r.nodes.map((n) => n.id));
  for (const e of r.edges) {
    if (!ids.has(e.from) || !ids.has(e.to)) continue;
    dot += `${q(e.from)} -> ${q(e.to)}${e.label ? ` [label=${q(e.label)}]` : ''};\n`;
  }
  dot += '}\n';
  const json = JSON.parse(execFileSync('dot', ['-Tjson'], { input: dot, encoding: 'utf8', maxBuffer: 64 << 20, stdio: ['pipe', 'pipe', 'ignore'] }));
  const names = (json.objects ?? []).map((o) => o.name);
  const polylines = (json.edges ?? []).map((e) => {
    const pts = [];
    for (const op of e._draw_ ?? []) if (op.op === 'b' || op.op === 'B') pts.push(...op.points);
    return { from: names[e.tail], to: names[e.head], points: pts };
  });
  return crossings(polylines);
}

function dagreCrossings(r) {
  const g = new dagre.graphlib.Graph({ multigraph: true, compound: true });
  g.setGraph({ rankdir: rankdir(r.direction), nodesep: 50, ranksep: 50 });
  g.setDefaultEdgeLabel(() => ({}));
  for (const n of r.nodes) g.setNode(n.id, { width: n.w ?? 80, height: n.h ?? 40 });
  for (const s of r.subgraphs) if (!g.hasNode(s.id)) g.setNode(s.id, {});
  for (const s of r.subgraphs) for (const m of s.members) if (g.hasNode(m) && m !== s.id) g.setParent(m, s.id);
  r.edges.forEach((e, i) => {
    if (!g.hasNode(e.from) || !g.hasNode(e.to)) return;
    if (r.subgraphs.some((s) => s.id === e.from || s.id === e.to)) return;  // edges to clusters: mermaid's own rule
    g.setEdge(e.from, e.to, e.label ? { width: 8 * e.label.length, height: 20, labelpos: 'c' } : {}, `e${i}`);
  });
  dagre.layout(g);
  const polylines = g.edges().map((k) => ({ from: k.v, to: k.w, points: g.edge(k).points.map((p) => [p.x, p.y]) }));
  return crossings(polylines);
}

// mermaid keeps entities encoded in its model until it draws; the label it shows has them
// decoded.
const named = { quot: '"', amp: '&', lt: '<', gt: '>', apos: "'", nbsp: '\u00a0', num: '#' };
const decode = (t) => t
  .replace(/\ufb02\u00b0\u00b0(\d+)\u00b6\u00df/g, (_, n) => String.fromCodePoint(Number(n)))
  .replace(/\ufb02\u00b0(\w+)\u00b6\u00df/g, (m, n) => named[n] ?? m);
for (const r of read) {
  for (const n of r.nodes ?? []) n.label = decode(n.label);
  for (const e of r.edges ?? []) e.label = decode(e.label);
  for (const g of r.subgraphs ?? []) g.title = decode(g.title);
}

const cases = corpus.map((c, i) => {
  const r = read[i];
  const entry = { name: c.name, source: c.source, ...r };
  if (r.nodes) {
    entry.dotCrossings = dotCrossings(r);
    entry.dagreCrossings = dagreCrossings(r);
  }
  return entry;
});

writeFileSync(out, JSON.stringify({ mermaid: mermaidVersion, dagre: dagreVersion, graphviz: dotVersion, cases }, null, 1) + '\n');
console.log(`${cases.length} diagrams written to ${path.relative(process.cwd(), out)}`);
