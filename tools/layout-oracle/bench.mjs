// The yoga-layout peer of bench/layout_bench.cpp: the same 10,111-node flex tree, laid out
// cold (a new tree each time, its building not timed) and again after one leaf's width
// changed. Prints "cold_ns=N change_ns=N" (means per layout).
import Yoga, { Align, Direction, FlexDirection, Justify, Wrap } from "yoga-layout";

const config = Yoga.Config.create();
config.setPointScaleFactor(0);

function node(setup) {
  const n = Yoga.Node.create(config);
  n.setMinWidth(0);
  n.setMinHeight(0);
  n.setFlexShrink(1);
  setup(n);
  return n;
}

// Keep in step with makeTree in bench/layout_bench.cpp.
function makeTree() {
  let leaf = null;
  const root = node((n) => {
    n.setFlexDirection(FlexDirection.Column);
    n.setAlignItems(Align.Stretch);
    n.setWidth(1200);
    n.setHeight(800);
  });
  for (let s = 0; s < 10; s++) {
    const section = node((n) => {
      n.setFlexDirection(FlexDirection.Row);
      n.setFlexWrap(Wrap.Wrap);
      n.setAlignItems(Align.Center);
      n.setGap(0, 4);
      n.setGap(1, 4);
      n.setPadding(8, 2);
    });
    root.insertChild(section, s);
    for (let g = 0; g < 10; g++) {
      const group = node((n) => {
        n.setFlexDirection(FlexDirection.Column);
        n.setAlignItems(Align.Stretch);
        n.setPadding(8, 1);
        n.setFlexGrow(1);
        n.setFlexBasisPercent(0);
      });
      section.insertChild(group, g);
      for (let r = 0; r < 10; r++) {
        const row = node((n) => {
          n.setFlexDirection(FlexDirection.Row);
          n.setAlignItems(Align.Center);
          n.setJustifyContent(r % 2 ? Justify.SpaceBetween : Justify.FlexStart);
          n.setGap(0, 2);
        });
        group.insertChild(row, r);
        for (let i = 0; i < 9; i++) {
          const l = node((n) => {
            n.setWidth(10 + (i % 5) * 4);
            n.setHeight(8 + (i % 3) * 2);
            if (i === 4) {
              n.setFlexGrow(1);
              n.setFlexBasis(10);
            }
          });
          row.insertChild(l, i);
          if (s === 5 && g === 5 && r === 5 && i === 0) leaf = l;
        }
      }
    }
  }
  return { root, leaf };
}

const coldRuns = 20, changeRuns = 200;
let cold = 0n;
for (let k = 0; k < coldRuns + 2; k++) {
  const { root } = makeTree();
  const t0 = process.hrtime.bigint();
  root.calculateLayout(undefined, undefined, Direction.LTR);
  const t1 = process.hrtime.bigint();
  if (k >= 2) cold += t1 - t0;  // two to warm up
  root.freeRecursive();
}
const { root, leaf } = makeTree();
root.calculateLayout(undefined, undefined, Direction.LTR);
let change = 0n;
for (let k = 0; k < changeRuns; k++) {
  leaf.setWidth(k % 2 ? 10 : 14);
  const t0 = process.hrtime.bigint();
  root.calculateLayout(undefined, undefined, Direction.LTR);
  change += process.hrtime.bigint() - t0;
}
root.freeRecursive();
console.log(`cold_ns=${cold / BigInt(coldRuns)} change_ns=${change / BigInt(changeRuns)}`);
