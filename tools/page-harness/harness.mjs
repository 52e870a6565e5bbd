// Drives one headless Chromium for a C++ test program (test-only): the program writes commands
// as JSON lines on stdin, the harness answers each with a line {"id","ok","value"|"error"} and
// reports what the page does as event lines {"ev",...}. Pages run with a fake WebView2 host
// (chrome.webview) whose postMessage reaches the program as {"ev":"post","text","files"}, main
// frame only. Every page and request is served by a loopback HTTP server of this process, to
// which the browser resolves every host name (no network); it is a real server, not the
// browser's request interception, because interception answers CORS preflights itself and grants
// CORS to what it fulfils, so the browser would never apply the program's own CORS answers.
// Commands run one at a time, in order, except respond, which goes at once.
//
// Commands ({"id": n, "cmd": name, ...}):
//   route    {url, body, type?, status?, headers?}: serve body at url; a body of null removes it
//   host     {prefix}: requests under prefix go to the program as {"ev":"request","rid",...},
//            answered by the command respond {rid, status, headers?, body64, more?}: headers an
//            object or a list of [name, value] (repeated names); with more, the body goes on
//            in commands respond {rid, body64, more?} until one without more ends it
//   open     {url, scripts: [text...]}: a page whose document-start scripts are the fake host
//            and then scripts, in order; the browser context is made anew only when the
//            scripts differ from the current page's; answers when the page has loaded
//   goto     {url}: navigates the current page; answers when it has loaded
//   start    {url, scripts}: as open, but answers once the navigation has begun, for pages
//            whose own requests the program answers (host); the load is the event load
//   eval     {script}: evaluates an expression in the page, answers its value (awaited)
//   run      {script}: evaluates without an answer (the back end's fire-and-forget Eval)
//   message  {data, wait?}: dispatches a "message" event with data on chrome.webview; with wait
//            false the next command does not wait for the delivery
//   input    {steps: [[path, ...args]]}: page methods, e.g. ["mouse.click",10,10],
//            ["keyboard.press","Escape"] or ["emulateMedia",{colorScheme:"dark"}], in order
//   cdp      {method, params}: one DevTools call on the page's session (cookies, printing)
//   quit
// Events: post {text}, nav {url} (main-frame commit), load (main-frame load), request {rid, url, method, headers,
// body64}, log {text} (console and page errors, for failures' messages).
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const out = (o) => process.stdout.write(JSON.stringify(o) + "\n");
// The program has gone: so does the browser.
process.stdout.on("error", () => process.exit(1));

function findChromium() {
  if (process.env.VEXO_CHROMIUM) return process.env.VEXO_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  return "";
}

// The fake host, first of the document-start scripts. The binding is captured here so that a
// page that replaces or deletes globals later still talks to the same host.
const fakeHost = `(() => {
  // A DevTools binding is native, as the real host's postMessage is: a page's replaced
  // intrinsics never see what is posted (a Playwright binding would serialise the message with
  // the page's JSON).
  const binding = window.__harnessPost, stringify = JSON.stringify, top = window === window.top;
  delete window.__harnessPost;
  const post = (text, files) => { if (top) binding(stringify([text, files])); };
  const listeners = [];
  const host = {
    postMessage(m) { post(String(m), []); },
    postMessageWithAdditionalObjects(m, objects) {
      const names = [];
      for (const o of objects || []) names.push(o && o.name !== undefined ? String(o.name) : String(o));
      post(String(m), names);
    },
    addEventListener(type, fn) { if (type === "message") listeners.push(fn); },
    removeEventListener(type, fn) { const i = listeners.indexOf(fn); if (i >= 0) listeners.splice(i, 1); },
  };
  Object.defineProperty(window, "__harnessDeliver", {
    value: (data) => { for (const fn of listeners.slice()) fn({ data }); },
  });
  // The outcome of an asynchronous expression, read later by slot number: the program relays
  // while the page waits, so it cannot block on one evaluation. Captured here, so that pages
  // that replace Promise or Map are still watched.
  const apply = Reflect.apply, resolve = Promise.resolve, then = Promise.prototype.then;
  const PromiseC = Promise, slots = new Map(), get = Map.prototype.get, set = Map.prototype.set;
  const settle = (n, o) => apply(set, slots, [n, o]);
  const failure = (e) => ({ e: { name: String(e && e.name), message: String(e && e.message),
    method: e && e.method !== undefined ? String(e.method) : null } });
  Object.defineProperty(window, "__harnessAwait", {
    value: (n, f) => {
      try {
        const p = apply(resolve, PromiseC, [f()]);
        apply(then, p, [(v) => settle(n, { v: v === undefined ? null : v }), (e) => settle(n, failure(e))]);
      } catch (e) {
        settle(n, failure(e));
      }
      return null;
    },
  });
  Object.defineProperty(window, "__harnessSlot", { value: (n) => apply(get, slots, [n]) || null });
  window.chrome = window.chrome || {};
  window.chrome.webview = host;
})();`;

const routes = new Map();  // url -> {status, headers, body}
const hostPrefixes = [];
const requests = new Map();  // rid -> the server's response
let nextRid = 1;

const executablePath = findChromium();
if (!executablePath) {
  out({ ev: "fatal", text: "chromium is not on PATH" });
  process.exit(3);
}
// Every host name resolves to this server, its port kept out of the page's URLs (the serving
// compares the web form's origin, which has no port).
const server = createServer((req, res) => serve(req, res).catch((e) => {
  out({ ev: "log", text: "serve: " + e.message });
  res.destroy();
}));
server.keepAliveTimeout = 60000;
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const port = server.address().port;

// Playwright makes a new empty profile (user data folder) for the browser and adds --no-sandbox.
const browser = await chromium.launch({
  executablePath,
  headless: true,
  args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    `--host-resolver-rules=MAP * 127.0.0.1:${port}`],
});

let context = null, page = null, cdp = null, scriptsKey = null;

async function serve(req, res) {
  // The browser sends the URL's own host (and no port) however the name was resolved.
  const url = "http://" + req.headers.host + req.url;
  const chunks = [];
  for await (const c of req) chunks.push(c);
  const r = routes.get(url);
  if (r) {
    res.writeHead(r.status, r.headers);
    res.end(r.body);
    return;
  }
  const prefix = hostPrefixes.find((p) => url.startsWith(p));
  if (prefix) {
    const rid = nextRid++;
    requests.set(rid, res);
    // The answer to a request the browser gave up (a page that went) goes nowhere.
    res.on("close", () => requests.delete(rid));
    const body = Buffer.concat(chunks);
    out({ ev: "request", rid, url, method: req.method, headers: req.headers,
      body64: body.toString("base64") });
    return;
  }
  res.writeHead(404, { "content-type": "text/plain" });
  res.end("no route for " + url);
}

async function newPage(scripts) {
  if (context) await context.close();
  context = await browser.newContext();
  await context.addInitScript({ content: fakeHost });
  for (const s of scripts) await context.addInitScript({ content: s });
  page = await context.newPage();
  // None of the blank document a new page starts with (the
  // program has no page before the first commit).
  let committed = false;
  cdp = await context.newCDPSession(page);
  cdp.on("Runtime.bindingCalled", ({ name, payload }) => {
    if (name !== "__harnessPost" || !committed) return;
    const [text, files] = JSON.parse(payload);
    out({ ev: "post", text, files });
  });
  // As before, when the browser's interception served the pages: nothing comes from its cache,
  // so every load and fetch reaches the program.
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  await cdp.send("Runtime.enable");
  await cdp.send("Runtime.addBinding", { name: "__harnessPost" });
  page.on("framenavigated", (f) => {
    if (f.parentFrame()) return;
    committed = true;
    out({ ev: "nav", url: f.url() });
  });
  page.on("load", () => out({ ev: "load" }));
  page.on("console", (m) => out({ ev: "log", text: "console: " + m.text() }));
  page.on("pageerror", (e) => out({ ev: "log", text: "page error: " + e.message }));
  scriptsKey = JSON.stringify(scripts);
}

const commands = {
  async route(c) {
    if (c.body === null) routes.delete(c.url);
    else routes.set(c.url, { status: c.status || 200,
      headers: { "content-type": c.type || "text/html; charset=utf-8", ...(c.headers || {}) },
      body: c.body });
  },
  async host(c) { hostPrefixes.push(c.prefix); },
  async respond(c) {
    const res = requests.get(c.rid);
    if (!res) return;
    if (!res.headersSent) {
      const hs = Array.isArray(c.headers) ? c.headers.flat() : (c.headers || {});
      res.writeHead(c.status, hs);
    }
    const body = Buffer.from(c.body64 || "", "base64");
    if (c.more) {
      if (body.length) res.write(body);
      return;
    }
    requests.delete(c.rid);
    res.end(body);
  },
  async open(c) {
    if (!page || JSON.stringify(c.scripts) !== scriptsKey) await newPage(c.scripts);
    await page.goto(c.url);
  },
  async goto(c) { await page.goto(c.url); },
  async start(c) {
    if (!page || JSON.stringify(c.scripts) !== scriptsKey) await newPage(c.scripts);
    page.goto(c.url).catch((e) => out({ ev: "log", text: "start: " + e.message }));
  },
  async eval(c) { return await page.evaluate(c.script); },
  async run(c) { cdp.send("Runtime.evaluate", { expression: c.script }).catch((e) => out({ ev: "log", text: "run: " + e.message })); },
  // With wait false the next command does not wait for the delivery, as the real host's post
  // does not; deliveries still keep their order (the page's session evaluates one after another).
  async message(c) {
    const sent = cdp.send("Runtime.evaluate", { expression: "window.__harnessDeliver(" + JSON.stringify(c.data) + ")" });
    if (c.wait === false) {
      sent.catch((e) => out({ ev: "log", text: "message: " + e.message }));
      return;
    }
    await sent;
  },
  async input(c) {
    for (const [path, ...args] of c.steps) {
      const names = path.split(".");
      let self = page;
      for (const n of names.slice(0, -1)) self = self[n];
      await self[names[names.length - 1]](...args);
    }
  },
  async cdp(c) { return await cdp.send(c.method, c.params || {}); },
  async quit() {
    await browser.close();
    process.exit(0);
  },
};

// Commands run one at a time, in order: the program's Eval calls and inputs must reach the
// page in the order it gave them.
let chain = Promise.resolve();
createInterface({ input: process.stdin }).on("line", (line) => {
  if (!line.trim()) return;
  const c = JSON.parse(line);
  // Answers to the page's requests go at once: the command waiting for them (a load) would
  // otherwise hold them up for ever.
  if (c.cmd === "respond") {
    commands.respond(c).catch((e) => out({ ev: "log", text: "respond: " + e.message }));
    return;
  }
  chain = chain.then(async () => {
    const fn = commands[c.cmd];
    try {
      if (!fn) throw new Error("unknown command " + c.cmd);
      const value = await fn(c);
      // Commands sent without an id (run, respond) get no answer: a line without id or ev
      // would stay unread before the program's events.
      if (c.id !== undefined && c.cmd !== "run") out({ id: c.id, ok: true, value: value === undefined ? null : value });
    } catch (e) {
      out({ id: c.id, ok: false, error: String(e && e.message || e) });
    }
  });
}).on("close", () => chain.then(() => browser.close()).then(() => process.exit(0)));
out({ ev: "ready" });
