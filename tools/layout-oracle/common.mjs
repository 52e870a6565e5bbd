// What the layout oracles share: their folder, the versions of the packages installed there, the
// browser to run, and a small seeded generator (mulberry32), so that the cases are reproducible.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const here = fileURLToPath(new URL(".", import.meta.url));
export const version = (p) =>
  JSON.parse(readFileSync(here + "node_modules/" + p + "/package.json", "utf8")).version;
const browserPath = process.env.CHROMIUM || "/usr/bin/chromium";

export function seeded(start) {
  let seed = start;
  function random() {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }
  return {
    random,
    pick: (a) => a[Math.floor(random() * a.length)],
    chance: (p) => random() < p,
    step: (max, by = 4) => Math.floor(random() * (max / by + 1)) * by,
  };
}

// The browser, headless, with one page holding an empty host element of the given style.
export async function openPage(puppeteer, hostStyle) {
  const browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu"],
  });
  const page = await browser.newPage();
  await page.setContent(
    `<!doctype html><html><body style="margin:0"><div id="host" style="${hostStyle}"></div></body></html>`);
  return { browser, page, chromeVersion: await browser.version() };
}
