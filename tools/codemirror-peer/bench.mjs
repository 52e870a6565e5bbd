// The many-carets benchmark's peer: EditorState.update of @codemirror/state with the same
// selections (every "node" of the text, up to the same count), timed on typing one character
// over all of them and on Backspace at all the carets.
// Usage: node bench.mjs TEXT-FILE CARETS; prints one line of "name=milliseconds per keystroke".
import { readFileSync } from 'node:fs';
import { EditorSelection, EditorState } from '@codemirror/state';

const text = readFileSync(process.argv[2], 'utf8');
const want = Number(process.argv[3]);
const ranges = [];
for (let at = text.indexOf('node'); at >= 0 && ranges.length < want; at = text.indexOf('node', at + 4)) {
  ranges.push(EditorSelection.range(at, at + 4));
}
const start = EditorState.create({
  doc: text,
  selection: EditorSelection.create(ranges),
  extensions: [EditorState.allowMultipleSelections.of(true)],
});

function ms(op) {
  const t0 = process.hrtime.bigint();
  const out = op();
  return [out, Number(process.hrtime.bigint() - t0) / 1e6];
}

const rounds = 10;
let type = 0, bksp = 0, typedLength = 0, bkspLength = 0;
// The first round warms the JIT and is not counted.
for (let r = 0; r <= rounds; r++) {
  let s = start;
  const [typed, t] = ms(() => s.update(s.replaceSelection('y')).state);
  s = typed;
  const [deleted, b] = ms(() => s.update(s.changeByRange((range) => ({
    changes: { from: range.head - 1, to: range.head },
    range: EditorSelection.cursor(range.head - 1),
  }))).state);
  typedLength = typed.doc.length;
  bkspLength = deleted.doc.length;
  if (r === 0) continue;
  type += t;
  bksp += b;
}
// The lengths after each step let the caller check that both sides made the same edits.
console.log(`carets=${ranges.length} type_ms=${type / rounds} bksp_ms=${bksp / rounds} ` +
            `typed_length=${typedLength} bksp_length=${bkspLength}`);
