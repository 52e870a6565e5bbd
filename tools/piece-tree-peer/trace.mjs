// The code editor Buffer benchmark's peer: the piece tree of vscode-textbuffer replaying one
// trace of one-character inserts ("i OFFSET") and deletes ("d OFFSET") on a text.
// Usage: node trace.mjs TEXT-FILE TRACE-FILE; prints nanoseconds per edit.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { PieceTreeTextBufferBuilder } = require('vscode-textbuffer');

const text = readFileSync(process.argv[2], 'utf8');
const ops = readFileSync(process.argv[3], 'utf8').trim().split('\n').map((l) => [l[0], Number(l.slice(2))]);

const b = new PieceTreeTextBufferBuilder();
for (let i = 0; i < text.length; i += 65536) b.acceptChunk(text.slice(i, i + 65536));
const tree = b.finish(false).create(1 /* LF */);

const t0 = process.hrtime.bigint();
for (const [kind, at] of ops) {
  if (kind === 'i') tree.insert(at, 'x', true);
  else tree.delete(at, 1);
}
const ns = Number(process.hrtime.bigint() - t0) / ops.length;
if (tree.getLength() !== text.length + ops.reduce((n, [k]) => n + (k === 'i' ? 1 : -1), 0)) {
  console.error('length mismatch');
  process.exit(1);
}
console.log(Math.round(ns));
