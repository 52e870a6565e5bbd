// The rope benchmark's peer: the piece tree of vscode-textbuffer on the same text, timed on
// random inserts, deletes, line-start lookups, line-of-offset lookups and line reads like the
// rope's own benchmarks.
// Usage: node bench.mjs TEXT-FILE; prints one line of "name=nanoseconds per operation".
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { PieceTreeTextBufferBuilder } = require('vscode-textbuffer');

const text = readFileSync(process.argv[2], 'utf8');

function build() {
  const b = new PieceTreeTextBufferBuilder();
  // The builder takes the text in chunks, as an editor reading a file would hand it over.
  for (let i = 0; i < text.length; i += 65536) b.acceptChunk(text.slice(i, i + 65536));
  return b.finish(false).create(1 /* LF */);
}

// A small seeded generator, so runs compare.
function rng(seed) {
  let s = BigInt(seed);
  return () => {
    s = (s * 6364136223846793005n + 1442695040888963407n) & 0xffffffffffffffffn;
    return Number(s >> 33n);
  };
}

function time(n, op) {
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < n; i++) op(i);
  return Number(process.hrtime.bigint() - t0) / n;
}

const ops = 1 << 16;
const out = {};
{
  const tree = build();
  const r = rng(2);
  const pos = Array.from({ length: ops }, () => r() % (text.length - 1000));
  out.insert_ns = time(ops, (i) => tree.insert(pos[i], 'inserted', true));
}
{
  const tree = build();
  const r = rng(3);
  // Kept below the length that the deletes leave.
  const pos = Array.from({ length: ops }, () => r() % (text.length - 1000 - 8 * ops));
  out.delete_ns = time(ops, (i) => tree.delete(pos[i], 8));
}
{
  const tree = build();
  const lines = tree.getLineCount();
  const r = rng(4);
  let sink = 0;
  out.linestart_ns = time(ops, () => { sink += tree.getOffsetAt(1 + (r() % lines), 1); });
  out.lineread_ns = time(ops, () => { sink += tree.getLineContent(1 + (r() % lines)).length; });
  const size = tree.getLength();
  out.lineof_ns = time(ops, () => { sink += tree.getPositionAt(r() % size).lineNumber; });
  if (sink < 0) console.error(sink);
}
console.log(Object.entries(out).map(([k, v]) => `${k}=${Math.round(v)}`).join(' '));
