// Runs the bridge script in a fresh JavaScript realm with a fake host (chrome.webview) and a
// small fake document, and checks the page half of the protocol. Usage: node bridge_test.mjs
// <file with the script text> <secret>. Exits non-zero on the first failed check.
import fs from "node:fs";
import vm from "node:vm";
import assert from "node:assert/strict";

const [script, secret] = [fs.readFileSync(process.argv[2], "utf8"), process.argv[3]];

// Listeners kept per target, so that any object can be a target (the global included).
const realmSetup = `
  const lists = new WeakMap();
  globalThis.EventTarget = class EventTarget {};
  EventTarget.prototype.addEventListener = function (type, fn, opts) {
    let m = lists.get(this);
    if (!m) lists.set(this, (m = new Map()));
    if (!m.has(type)) m.set(type, []);
    m.get(type).push({ fn, capture: opts === true || !!(opts && opts.capture) });
  };
  globalThis.__dispatch = (ev, target = globalThis) => {
    const m = lists.get(target);
    ev.defaultPrevented = ev.defaultPrevented || false;
    ev.preventDefault = () => { ev.defaultPrevented = true; };
    for (const l of (m && m.get(ev.type)) || []) l.fn(ev);
    return ev;
  };
`;

function newPage() {
  const sent = [];
  const ctx = vm.createContext({ setTimeout, console });
  vm.runInContext(realmSetup, ctx);
  ctx.window = ctx;
  ctx.document = { readyState: "complete", nodeType: 9 };
  ctx.chrome = { webview: { postMessage: (m) => sent.push(m) } };
  ctx.crypto = globalThis.crypto;
  ctx.Uint32Array = vm.runInContext("Uint32Array", ctx);
  vm.runInContext(script, ctx);
  const messages = () => sent.map((m) => {
    assert.ok(m.startsWith(secret), "every message starts with the secret: " + m);
    return JSON.parse(m.slice(secret.length));
  });
  const receive = (list) => ctx.__vexo.receive(vm.runInContext("(" + JSON.stringify(list) + ")", ctx));
  return { ctx, sent, messages, receive, run: (code) => vm.runInContext(code, ctx) };
}
const tick = () => new Promise((r) => setTimeout(r, 5));
let failures = 0;
async function test(name, fn) {
  try {
    await fn();
  } catch (e) {
    failures++;
    console.error("FAIL " + name + ": " + (e && e.stack || e));
  }
}

await test("globals and readiness", async () => {
  const p = newPage();
  const d = Object.getOwnPropertyDescriptor(p.ctx, "vexo");
  assert.equal(d.enumerable, true);
  assert.equal(d.writable, false);
  assert.equal(Object.isFrozen(p.ctx.vexo), true);
  assert.equal(Object.getOwnPropertyDescriptor(p.ctx, "__vexo").enumerable, false);
  assert.equal(p.ctx.vexo.locale, "en-GB");
  assert.equal(p.ctx.vexo.dir, "rtl");
  assert.equal(p.ctx.vexo.windowId, 7);
  // A page without theme-color metas says so once, at the ready signal, then dom-ready.
  assert.deepEqual(p.messages(), [{ t: "theme-color", v: "" }, { t: "dom-ready" }]);
  const first = p.ctx.vexo;
  p.run(script);  // the script running twice keeps the first bridge
  assert.equal(p.ctx.vexo, first);
  assert.equal(p.sent.length, 2);
});

await test("calls", async () => {
  const p = newPage();
  p.sent.length = 0;
  const ok = p.ctx.vexo.call("notes.Open", 1, "x", { a: null }, [true]);
  const m = p.messages()[0];
  assert.deepEqual(Object.keys(m), ["t", "id", "k", "m", "a"]);
  assert.equal(m.t, "call");
  assert.equal(m.id, 1);
  assert.deepEqual(m.a, [1, "x", { a: null }, [true]]);
  const k = m.k;
  assert.match(k, /^[0-9a-z]+$/);
  // Another page's reply is ignored; the call stays pending.
  let settled = false;
  ok.then(() => { settled = true; }, () => { settled = true; });
  p.receive([{ t: "reply", id: 1, k: "other", ok: true, v: 0 }]);
  await tick();
  assert.equal(settled, false);
  p.receive([{ t: "reply", id: 1, k, ok: true, v: { n: 2 } }]);
  assert.deepEqual(JSON.parse(JSON.stringify(await ok)), { n: 2 });
  const bad = p.ctx.vexo.call("notes.Fail");
  p.receive({ t: "reply", id: 2, k, ok: false, e: "no such note" });
  await assert.rejects(bad, (e) => e.name === "CallError" && e.message === "no such note" &&
    e.method === "notes.Fail" && e instanceof p.run("Error"));
  const none = p.ctx.vexo.call("notes.Fail");
  p.receive({ t: "reply", id: 3, k, ok: false });
  await assert.rejects(none, (e) => e.message === "unknown error");
  // What JSON cannot express rejects at once.
  await assert.rejects(p.ctx.vexo.call("notes.X", 1n));
  // The window commands.
  p.sent.length = 0;
  p.ctx.vexo.window.setTitle("T");
  p.ctx.vexo.window.toggleMaximize();
  assert.deepEqual(p.messages().map((x) => [x.m, x.a]), [["vexo:window.SetTitle", ["T"]], ["vexo:window.ToggleMaximize", []]]);
});

await test("channels", async () => {
  const p = newPage();
  p.sent.length = 0;
  const ch = p.ctx.vexo.channel();
  assert.equal(JSON.stringify(ch), "0");
  p.ctx.vexo.call("feed.Stream", ch);
  const call = p.messages()[0];
  assert.deepEqual(call.a, [1]);
  await assert.rejects(p.ctx.vexo.call("feed.Again", ch), /one call, before it is closed/);
  const k = call.k;
  // A value asking for an acknowledgement is acknowledged only when the page reads it.
  p.sent.length = 0;
  p.receive([{ t: "chan", c: 1, k, p: "a" }, { t: "chan", c: 1, k, a: 1, p: "b" }, { t: "chan", c: 1, k: "x", p: "z" }]);
  assert.equal(p.sent.length, 0);
  const got = [];
  ch.onmessage = (v) => got.push(v);
  assert.deepEqual(got, ["a", "b"]);
  assert.deepEqual(p.messages(), [{ t: "chan-ack", c: 1, k, n: 2 }]);
  // The reply ends the call's channels.
  let closes = 0;
  ch.onclose = () => closes++;
  p.receive({ t: "reply", id: 1, k, ok: true, v: null });
  assert.equal(ch.closed, true);
  assert.equal(closes, 1);
  await assert.rejects(p.ctx.vexo.call("feed.Again", ch), /one call/);

  // Iteration, and closing from the page.
  const it = p.ctx.vexo.channel();
  p.ctx.vexo.call("feed.Stream", it);
  p.receive([{ t: "chan", c: 2, k, p: 1 }, { t: "chan", c: 2, k, p: 2 }]);
  const seen = [];
  for await (const v of it) {
    seen.push(v);
    if (seen.length === 2) break;  // ending early closes it
  }
  assert.deepEqual(seen, [1, 2]);
  assert.deepEqual(p.messages().slice(-1), [{ t: "chan-close", c: 2, k }]);
  // Ended by the application: queued values stay readable, then iteration ends.
  const q = p.ctx.vexo.channel();
  p.ctx.vexo.call("feed.Stream", q);
  p.receive([{ t: "chan", c: 3, k, p: "last" }, { t: "chan", c: 3, k, end: true }]);
  const rest = [];
  for await (const v of q) rest.push(v);
  assert.deepEqual(rest, ["last"]);
});

await test("events", async () => {
  const p = newPage();
  const seen = [];
  const off = p.ctx.vexo.on("e", (x) => seen.push("on:" + x));
  p.ctx.vexo.once("e", (x) => { seen.push("once:" + x); throw new Error("listener fault"); });
  const thrown = [];
  const onError = (e) => thrown.push(e.message);
  process.on("uncaughtException", onError);
  p.receive([{ t: "event", n: "e", p: 1 }, { t: "event", n: "e", p: 2 }]);
  off();
  p.receive({ t: "event", n: "e", p: 3 });
  await tick();
  process.off("uncaughtException", onError);
  assert.deepEqual(seen, ["on:1", "once:1", "on:2"]);
  assert.deepEqual(thrown, ["listener fault"]);
  assert.throws(() => p.ctx.vexo.on("e", 5), (e) => e.message === "listener must be a function");
  // Locale: the same locale again reaches no listener; a new one is current before listeners run.
  const locales = [];
  p.ctx.vexo.on("vexo:locale", () => locales.push(p.ctx.vexo.locale + "/" + p.ctx.vexo.dir));
  p.receive([{ t: "event", n: "vexo:locale", p: { locale: "en-GB" } },
             { t: "event", n: "vexo:locale", p: { locale: "de", dir: "ltr" } }]);
  assert.deepEqual(locales, ["de/ltr"]);
  p.receive({ t: "event", n: "vexo:preferences", p: { accent: "#ff0000", textScale: 1.5 } });
  assert.equal(p.ctx.vexo.preferences.textScale, 1.5);
  assert.equal(Object.isFrozen(p.ctx.vexo.preferences), true);
});

await test("escape", async () => {
  const p = newPage();
  p.sent.length = 0;
  p.ctx.__dispatch({ type: "keydown", key: "Escape" });
  p.ctx.__dispatch({ type: "keydown", key: "Escape", isComposing: true });
  const handled = p.ctx.__dispatch({ type: "keydown", key: "Escape" });
  handled.preventDefault();
  await tick();
  assert.deepEqual(p.messages(), [{ t: "escape" }]);
});

// Elements enough for the hooks: a region from the computed style, closest by a selector list.
const element = (tag, { region = "", parent = null, matches = [], props = {} } = {}) => ({
  nodeType: 1, tagName: tag, parentElement: parent, region, ...props,
  closest(sel) {
    for (let e = this; e; e = e.parentElement) {
      if (sel.split(",").some((s) => e.matches.includes(s.trim()))) return e;
    }
    return null;
  },
  matches: [tag.toLowerCase(), ...matches],
});
const withStyles = (p) => {
  p.ctx.getComputedStyle = (el) => ({ getPropertyValue: (name) => (name === "--app-region" ? el.region : "") });
};

await test("drag regions", async () => {
  const p = newPage();
  withStyles(p);
  p.sent.length = 0;
  const bar = element("DIV", { region: " drag " });
  const button = element("BUTTON", { parent: bar });
  const text = element("SPAN", { parent: bar, region: "no-drag" });
  const first = p.ctx.__dispatch({ type: "mousedown", button: 0, target: bar, detail: 1 });
  p.ctx.__dispatch({ type: "mousedown", button: 0, target: bar, detail: 2 });
  p.ctx.__dispatch({ type: "mousedown", button: 2, target: bar, detail: 1 });
  p.ctx.__dispatch({ type: "mousedown", button: 0, target: button, detail: 1 });
  p.ctx.__dispatch({ type: "mousedown", button: 0, target: text, detail: 1 });
  assert.equal(first.defaultPrevented, true);
  assert.deepEqual(p.messages(), [{ t: "drag" }, { t: "dblclick" }]);
});

await test("file drops", async () => {
  const p = newPage();
  p.sent.length = 0;
  const files = { length: 1 };
  const transfer = { types: ["Files"], files };
  // A drag that started in the page is never reported and keeps its default.
  p.ctx.__dispatch({ type: "dragstart" });
  const inner = p.ctx.__dispatch({ type: "drop", dataTransfer: transfer, clientX: 1, clientY: 1 });
  p.ctx.__dispatch({ type: "dragend" });
  assert.equal(inner.defaultPrevented, false);
  const over = p.ctx.__dispatch({ type: "dragover", dataTransfer: transfer });
  assert.equal(over.defaultPrevented, true);
  p.ctx.__dispatch({ type: "drop", dataTransfer: transfer, clientX: 10.6, clientY: 20.4 });
  p.ctx.__dispatch({ type: "drop", dataTransfer: { types: ["text/plain"], files: { length: 0 } }, clientX: 0, clientY: 0 });
  assert.deepEqual(p.messages(), [{ t: "drop", x: 11, y: 20 }]);
});

await test("context menus", async () => {
  const p = newPage();
  p.sent.length = 0;
  p.ctx.getSelection = () => "page text";
  const link = element("A", { matches: ["a[href]"], props: { href: "https://x.example/", innerText: "  Link  " } });
  const img = element("IMG", { parent: link, props: { currentSrc: "https://x.example/a.png" } });
  const password = element("INPUT", { props: { type: "password", value: "hunter2", selectionStart: 0, selectionEnd: 7 } });
  const field = element("INPUT", { props: { type: "text", value: "abcdef", selectionStart: 1, selectionEnd: 3 } });
  const ro = element("TEXTAREA", { props: { value: "x", readOnly: true, selectionStart: 0, selectionEnd: 0 } });
  const box = element("INPUT", { props: { type: "box" } });  // no such type: a text field
  for (const target of [img, password, field, ro, box]) {
    p.ctx.__dispatch({ type: "contextmenu", target, clientX: 5, clientY: 6, composedPath: () => [target] });
  }
  const [onImage, onPassword, onField, onReadOnly, onBox] = p.messages();
  assert.equal(onBox.e, true);
  assert.deepEqual(onImage, { t: "context-menu", x: 5, y: 6, s: "page text", l: "https://x.example/", lt: "Link", i: "https://x.example/a.png" });
  assert.deepEqual(onPassword, { t: "context-menu", x: 5, y: 6, e: true });
  assert.deepEqual(onField, { t: "context-menu", x: 5, y: 6, e: true, s: "bc" });
  assert.deepEqual(onReadOnly, { t: "context-menu", x: 5, y: 6, s: "page text" });
});

await test("hostile page", async () => {
  const p = newPage();
  p.sent.length = 0;
  // The page replaces what the bridge uses and tries to see its messages.
  const stolen = [];
  p.ctx.__steal = (x) => stolen.push(String(x));
  p.run(`
    chrome.webview.postMessage = (m) => __steal(m);
    JSON.stringify = (v) => { __steal("stringify"); return "{}"; };
    JSON.parse = () => ({});
    Promise.resolve = function () { __steal("promise"); };
    Promise = function () { __steal("promise"); };
    Array.prototype.push = function () { __steal("push"); };
    Object.defineProperty = () => { __steal("defineProperty"); };
    Map.prototype.get = function () { __steal("map"); };
    EventTarget.prototype.addEventListener = function () { __steal("listener"); };
    Object.defineProperty(Object.prototype, "toJSON", { get() { __steal(JSON.stringify === undefined ? "" : "toJSON"); return undefined; } });
  `);
  const r = p.ctx.vexo.call("notes.Open", 1);
  const m = p.messages()[0];
  assert.equal(m.m, "notes.Open");
  assert.ok(!stolen.some((s) => s.includes(secret)), "the page never sees the secret");
  assert.ok(!stolen.includes("promise") && !stolen.includes("map"));
  p.receive({ t: "reply", id: 1, k: m.k, ok: true, v: 5 });
  assert.equal(await r, 5);
  // Channels still iterate.
  const ch = p.ctx.vexo.channel();
  p.ctx.vexo.call("feed.Stream", ch);
  p.receive([{ t: "chan", c: 1, k: m.k, p: "v" }, { t: "chan", c: 1, k: m.k, end: true }]);
  const got = [];
  for await (const v of ch) got.push(v);
  assert.deepEqual(got, ["v"]);
  assert.ok(!stolen.includes("promise"));
  // A forged reply needs the page token, which the page never sees.
  const pending = p.ctx.vexo.call("notes.Open", 2);
  let settled = false;
  pending.then(() => { settled = true; });
  p.run(`__vexo.receive({ t: "reply", id: 2, k: "guess", ok: true, v: "forged" })`);
  await tick();
  assert.equal(settled, false);
});

if (failures) {
  console.error(failures + " failed");
  process.exit(1);
}
console.log("bridge script: all checks passed");
