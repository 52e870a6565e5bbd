// The ink benchmark's peer: perfect-freehand's getStroke on the stroke the benchmark draws
// (x, y and pressure per sample, as our capture left them), in its documented mode: real
// pressure, no simulated pressure, the last point included.
// Usage: node bench.mjs STROKE-FILE SIZE THINNING; prints one line of "name=nanoseconds":
//   whole_ns       the outline of the whole stroke
//   first_frame_ns the outline of the stroke so far, averaged over frames 1 to 1000
//   last_frame_ns  the same over the last thousand frames
//   outline_points the outline's length for the whole stroke (a check that work was done)
import { readFileSync } from 'node:fs';
import { getStroke } from 'perfect-freehand';

const [file, size, thinning] = process.argv.slice(2);
const nums = readFileSync(file, 'utf8').trim().split(/\s+/).map(Number);
const stroke = [];
for (let i = 0; i + 2 < nums.length; i += 3) stroke.push([nums[i], nums[i + 1], nums[i + 2]]);
const options = {
  size: Number(size),
  thinning: Number(thinning),
  smoothing: 0.5,
  streamline: 0.5,
  simulatePressure: false,
  last: true,
};

function time(n, op) {
  const t0 = process.hrtime.bigint();
  let sink = 0;
  for (let i = 0; i < n; i++) sink += op(i);
  const ns = Number(process.hrtime.bigint() - t0) / n;
  if (sink < 0) console.error(sink);
  return ns;
}

// A frame redraws the outline of what has been drawn so far; every tenth frame of a range is
// timed, so that the run stays short.
function frames(from, to) {
  const at = [];
  for (let f = from; f < to; f += 10) at.push(f);
  return time(at.length, (i) => getStroke(stroke.slice(0, at[i] + 1), options).length);
}

const outline = getStroke(stroke, options).length;
time(20, () => getStroke(stroke, options).length); // warm-up
const out = {
  whole_ns: time(50, () => getStroke(stroke, options).length),
  first_frame_ns: frames(1, 1001),
  last_frame_ns: frames(stroke.length - 1000, stroke.length),
  outline_points: outline,
};
console.log(Object.entries(out).map(([k, v]) => `${k}=${v}`).join(' '));
