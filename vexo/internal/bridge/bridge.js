"use strict";
// The page half of the bridge: the runtime object `vexo`, the application's entry point
// `__vexo`, and the hooks that report what only the page can see. It runs before any script of
// the page, inside a function whose one parameter is the configuration.
//
// Hostile pages: everything the bridge needs later (JSON, Promise, Reflect, the collections'
// methods, addEventListener, the transport's postMessage) is captured here, before any page
// script runs, and called through Reflect.apply; the secret stays in this closure and is only
// ever the first argument of the captured postMessage. Messages are objects without a
// prototype, so that nothing the page puts on Object.prototype takes part in writing them.
const cfg = __VEXO_CONFIG__;
const W = window;
if ("__vexo" in W) return;

const apply = Reflect.apply;
const construct = Reflect.construct;
const stringify = JSON.stringify;
const freeze = Object.freeze;
const defineProperty = Object.defineProperty;
const create = Object.create;
const PromiseC = Promise;
const promiseResolve = Promise.resolve;
const resolved = (v) => apply(promiseResolve, PromiseC, [v]);
const ErrorC = Error;
const TypeErrorC = TypeError;
const MapC = Map, SetC = Set, WeakMapC = WeakMap;
const mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapDelete = Map.prototype.delete;
const setAdd = Set.prototype.add, setDelete = Set.prototype.delete, setHas = Set.prototype.has;
const setValues = Set.prototype.values;
const weakGet = WeakMap.prototype.get, weakSet = WeakMap.prototype.set;
const iterNext = Object.getPrototypeOf(new Set().values()).next;
const arrayPush = Array.prototype.push, arrayShift = Array.prototype.shift;
const isArray = Array.isArray;
const setTimeoutF = W.setTimeout;
const mathRound = Math.round, mathMax = Math.max, mathMin = Math.min, mathRandom = Math.random;
const dateNow = Date.now;
const numberToString = Number.prototype.toString;
const stringSlice = String.prototype.slice, stringTrim = String.prototype.trim;
const stringLower = String.prototype.toLowerCase, stringIndexOf = String.prototype.indexOf;
const asyncIterator = Symbol.asyncIterator;
const ET = W.EventTarget && W.EventTarget.prototype;
const addEL = ET && ET.addEventListener;
const crypto = W.crypto;
const getRandomValues = crypto && crypto.getRandomValues;
const U32 = W.Uint32Array;

const on = (target, type, fn, capture) => {
  if (addEL && target) apply(addEL, target, [type, fn, capture ? { capture: true } : false]);
};
const later = (fn) => apply(setTimeoutF, W, [fn, 0]);
const rethrow = (e) => later(() => { throw e; });
const push = (list, v) => apply(arrayPush, list, [v]);
const shift = (list) => apply(arrayShift, list, []);
const obj = () => create(null);
const includes = (list, v) => {
  for (let i = 0; i < list.length; i++) if (list[i] === v) return true;
  return false;
};

// Transport, chosen once.
let send = null;
let sendWithFiles = null;
const wk = W.webkit && W.webkit.messageHandlers && W.webkit.messageHandlers.vexo;
const wv = W.chrome && W.chrome.webview;
if (wk && typeof wk.postMessage === "function") {
  const post = wk.postMessage;
  send = (text) => apply(post, wk, [text]);
} else if (wv && typeof wv.postMessage === "function") {
  const post = wv.postMessage;
  const postWith = wv.postMessageWithAdditionalObjects;
  send = (text) => apply(post, wv, [text]);
  if (typeof postWith === "function") sendWithFiles = (text, files) => apply(postWith, wv, [text, files]);
}
if (!send) return;

const secret = String(cfg.secret || "");
// A message that carries the page token gets it here, as its third key (after "t" and the id
// or channel, integers): JSON.stringify never sees it, so a page that replaced that before the
// bridge learns no token to answer the bridge's calls with.
const wire = (m, tokened) => {
  const text = apply(stringify, JSON, [m]);
  if (!tokened) return secret + text;
  let at = apply(stringIndexOf, text, [",", apply(stringIndexOf, text, [","]) + 1]);
  if (at < 0) at = text.length - 1;
  return secret + apply(stringSlice, text, [0, at]) + ',"k":"' + token + '"' + apply(stringSlice, text, [at]);
};
// Every send but a call's swallows its failure.
const tell = (m, tokened) => {
  try {
    send(wire(m, tokened));
  } catch (e) {}
};
const message = (t) => {
  const m = obj();
  m.t = t;
  return m;
};

const base36 = (n) => apply(numberToString, n, [36]);
const randomFraction = () => {
  if (getRandomValues && U32) {
    const a = new U32(2);
    apply(getRandomValues, crypto, [a]);
    return (a[0] * 2097152 + (a[1] >>> 11)) / 9007199254740992;
  }
  return mathRandom();
};
const token = apply(stringSlice, base36(randomFraction()), [2]) + base36(dateNow());

// ---- runtime state ----
let callCounter = 0;
let channelCounter = 0;
const pending = new MapC();  // id -> {method, resolve, reject, chans}
const openChannels = new MapC();  // id -> internals
const internalsOf = new WeakMapC();  // public channel -> internals
const listeners = new MapC();  // name -> Set of wrappers
let preferences = freeze({ accent: null, reduceMotion: false, reduceTransparency: false, highContrast: false, textScale: 1 });
let locale = cfg.locale ? String(cfg.locale) : "en";
let dir = cfg.dir === "rtl" ? "rtl" : "ltr";

class CallError extends ErrorC {
  constructor(method, message) {
    super(message || "unknown error");
    this.name = "CallError";
    this.method = method;
  }
}

const forEachOf = (set, fn) => {
  // A copy first: listeners may add and remove others while they run.
  const copy = [];
  const it = apply(setValues, set, []);
  for (;;) {
    const step = apply(iterNext, it, []);
    if (step.done) break;
    push(copy, step.value);
  }
  for (let i = 0; i < copy.length; i++) fn(copy[i]);
};

// ---- channels ----
const newChannel = (handler) => {
  const c = {
    id: 0, closed: false, queue: [], waiting: [], number: 0,
    onmessage: null, onclose: null, pub: null,
  };
  const pub = {
    get onmessage() { return c.onmessage; },
    set onmessage(fn) {
      c.onmessage = typeof fn === "function" ? fn : null;
      if (c.onmessage) {
        while (c.queue.length && c.onmessage) deliver(c, shift(c.queue), c.onmessage);
      }
    },
    get onclose() { return c.onclose; },
    set onclose(fn) { c.onclose = typeof fn === "function" ? fn : null; },
    get closed() { return c.closed; },
    close() { pageClose(c); },
    toJSON() { return c.id; },
    [asyncIterator]() {
      return {
        next() {
          if (c.queue.length) {
            const item = shift(c.queue);
            if (item.n) ack(c, item.n);
            return resolved({ value: item.v, done: false });
          }
          if (c.closed) return resolved({ value: undefined, done: true });
          return new PromiseC((resolve) => push(c.waiting, resolve));
        },
        return() {
          pageClose(c);
          return resolved({ value: undefined, done: true });
        },
        [asyncIterator]() { return this; },
      };
    },
  };
  c.pub = pub;
  apply(weakSet, internalsOf, [pub, c]);
  if (typeof handler === "function") pub.onmessage = handler;
  return pub;
};

const ack = (c, n) => {
  const m = message("chan-ack");
  m.c = c.id;
  m.n = n;
  tell(m, true);
};

const deliver = (c, item, fn) => {
  if (item.n) ack(c, item.n);
  try {
    fn(item.v);
  } catch (e) {
    rethrow(e);
  }
};

const pushValue = (c, v, asks) => {
  if (c.closed) return;
  c.number++;
  const item = { v, n: asks ? c.number : 0 };
  if (c.onmessage) return deliver(c, item, c.onmessage);
  if (c.waiting.length) {
    if (item.n) ack(c, item.n);
    return shift(c.waiting)({ value: v, done: false });
  }
  push(c.queue, item);
};

const endChannel = (c) => {
  const wasOpen = !c.closed;
  c.closed = true;
  apply(mapDelete, openChannels, [c.id]);
  if (!c.queue.length) {
    while (c.waiting.length) shift(c.waiting)({ value: undefined, done: true });
  }
  if (wasOpen && c.onclose) {
    try {
      c.onclose();
    } catch (e) {
      rethrow(e);
    }
  }
};

const pageClose = (c) => {
  if (c.closed) return;
  c.queue = [];
  if (c.id) {
    const m = message("chan-close");
    m.c = c.id;
    tell(m, true);
  }
  endChannel(c);
};

// ---- calls ----
const call = (method, ...args) => new PromiseC((resolve, reject) => {
  const id = ++callCounter;
  const chans = [];
  for (let i = 0; i < args.length; i++) {
    const a = args[i];
    const c = a !== null && typeof a === "object" ? apply(weakGet, internalsOf, [a]) : undefined;
    if (!c) continue;
    if (c.id || c.closed) {
      for (let j = 0; j < chans.length; j++) apply(mapDelete, openChannels, [chans[j].id]);
      reject(new ErrorC("vexo: a channel can be passed to one call, before it is closed"));
      return;
    }
    c.id = ++channelCounter;
    apply(mapSet, openChannels, [c.id, c]);
    push(chans, c);
  }
  const entry = { method: String(method), resolve, reject, chans };
  apply(mapSet, pending, [id, entry]);
  const m = message("call");
  m.id = id;
  m.m = String(method);
  m.a = args;
  try {
    send(wire(m, true));
  } catch (e) {
    apply(mapDelete, pending, [id]);
    for (let j = 0; j < chans.length; j++) apply(mapDelete, openChannels, [chans[j].id]);
    reject(e);
  }
});

const listen = (name, fn, once) => {
  if (typeof fn !== "function") throw new TypeErrorC("listener must be a function");
  let set = apply(mapGet, listeners, [name]);
  if (!set) {
    set = new SetC();
    apply(mapSet, listeners, [name, set]);
  }
  const wrapper = (p) => {
    if (once) apply(setDelete, set, [wrapper]);
    fn(p);
  };
  apply(setAdd, set, [wrapper]);
  return () => {
    apply(setDelete, set, [wrapper]);
  };
};


const windowCommands = freeze({
  minimize: () => call("vexo:window.Minimize"),
  maximize: () => call("vexo:window.Maximize"),
  unmaximize: () => call("vexo:window.Unmaximize"),
  toggleMaximize: () => call("vexo:window.ToggleMaximize"),
  isMaximized: () => call("vexo:window.IsMaximized"),
  toggleFullScreen: () => call("vexo:window.ToggleFullScreen"),
  close: () => call("vexo:window.Close"),
  setTitle: (title) => call("vexo:window.SetTitle", title),
});

const runtime = freeze({
  call,
  channel: (handler) => newChannel(handler),
  on: (name, fn) => listen(name, fn, false),
  once: (name, fn) => listen(name, fn, true),
  platform: cfg.platform,
  windowId: cfg.windowId,
  version: cfg.version,
  get preferences() { return preferences; },
  get locale() { return locale; },
  get dir() { return dir; },
  window: windowCommands,
  CallError,
});

// ---- style variables ----
const vars = [];  // [name, value] in first-set order
let fitRule = "";
let sheet = null;
let styleElement = null;
const cssText = () => {
  let body = "";
  for (let i = 0; i < vars.length; i++) body += (i ? ";" : "") + vars[i][0] + ":" + vars[i][1];
  return ":root{" + body + "}" + fitRule;
};
const writeSheet = () => {
  const text = cssText();
  const doc = W.document;
  if (!doc) return;
  try {
    if (!sheet && W.CSSStyleSheet && "adoptedStyleSheets" in doc) {
      sheet = new W.CSSStyleSheet();
      doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, sheet];
    }
    if (sheet) return sheet.replaceSync(text);
  } catch (e) {
    sheet = null;
  }
  if (!styleElement) {
    const parent = doc.head || doc.documentElement;
    if (!parent) return;
    styleElement = doc.createElement("style");
    parent.appendChild(styleElement);
  }
  styleElement.textContent = text;
};
const setVar = (name, value) => {
  for (let i = 0; i < vars.length; i++) {
    if (vars[i][0] === name) {
      if (value === null) vars.splice(i, 1); else vars[i][1] = value;
      return;
    }
  }
  if (value !== null) push(vars, [name, value]);
};

// ---- receive ----
const handleEvent = (m) => {
  const name = m.n;
  const p = m.p;
  if (name === "vexo:preferences" && p && typeof p === "object") {
    preferences = freeze(p);
    setVar("--vexo-accent", p.accent == null ? null : String(p.accent));
    setVar("--vexo-text-scale", String(p.textScale == null ? 1 : p.textScale));
    writeSheet();
  } else if (name === "vexo:locale") {
    if (!p || typeof p.locale !== "string" || p.locale === locale) return;
    locale = p.locale;
    dir = p.dir === "rtl" ? "rtl" : "ltr";
  } else if (name === "vexo:title-bar" && p) {
    setVar("--vexo-titlebar-height", p.height + "px");
    setVar("--vexo-titlebar-inset-left", p.left + "px");
    setVar("--vexo-titlebar-inset-right", p.right + "px");
    writeSheet();
  } else if (name === "vexo:fit-content" && p && fit) {
    fit.limits = p;
    applyFit();
    if (fit.started) measure(false);
  }
  const set = apply(mapGet, listeners, [name]);
  if (!set) return;
  forEachOf(set, (fn) => {
    try {
      fn(p);
    } catch (e) {
      rethrow(e);
    }
  });
};

const handle = (m) => {
  if (!m || typeof m !== "object") return;
  if (m.t === "event") return handleEvent(m);
  if (m.t === "chan") {
    if (m.k !== token) return;
    const c = apply(mapGet, openChannels, [m.c]);
    if (!c) return;
    if (m.end) return endChannel(c);
    return pushValue(c, m.p, m.a === 1);
  }
  if (m.t === "reply") {
    if (m.k !== token) return;
    const entry = apply(mapGet, pending, [m.id]);
    if (!entry) return;
    apply(mapDelete, pending, [m.id]);
    for (let i = 0; i < entry.chans.length; i++) endChannel(entry.chans[i]);
    if (m.ok === true) entry.resolve(m.v);
    else entry.reject(new CallError(entry.method, m.e));
  }
};

const receive = (list) => {
  if (!isArray(list)) return handle(list);
  for (let i = 0; i < list.length; i++) handle(list[i]);
};

// ---- page hooks ----
const doc = W.document;
const computed = (el) => (W.getComputedStyle ? W.getComputedStyle(el) : null);
const trim = (s) => apply(stringTrim, String(s), []);
const lower = (s) => apply(stringLower, String(s), []);
const isElement = (t) => !!t && typeof t === "object" && t.nodeType === 1;

// Escape, unless the page handled it or an input method composes.
on(W, "keydown", (e) => {
  if (e.key !== "Escape" || e.isComposing) return;
  later(() => {
    if (!e.defaultPrevented) tell(message("escape"));
  });
}, false);

// Drag regions.
const interactive = "input,textarea,select,button,a[href],summary,label,[contenteditable]:not([contenteditable=\"false\"]),video[controls],audio[controls]";
const regionOf = (el) => {
  const cs = computed(el);
  const own = cs ? trim(cs.getPropertyValue("--app-region")) : "";
  if (own) return own;
  for (let n = el; isElement(n); n = n.parentElement) {
    const s = computed(n);
    const v = s ? trim(s.getPropertyValue("-webkit-app-region")) : "";
    if (v === "drag" || v === "no-drag") return v;
  }
  return "";
};
on(W, "mousedown", (e) => {
  if (e.button !== 0 || !isElement(e.target)) return;
  if (regionOf(e.target) !== "drag") return;
  if (e.target.closest && e.target.closest(interactive)) return;
  e.preventDefault();
  tell(message(e.detail === 2 ? "dblclick" : "drag"));
}, true);

// File drops from outside.
let internalDrag = false;
const hasFiles = (e) => {
  const types = e.dataTransfer && e.dataTransfer.types;
  if (!types) return false;
  for (let i = 0; i < types.length; i++) if (types[i] === "Files") return true;
  return false;
};
on(W, "dragstart", () => { internalDrag = true; }, true);
on(W, "dragend", () => { internalDrag = false; }, true);
on(W, "drop", (e) => {
  if (internalDrag) return;
  const files = e.dataTransfer && e.dataTransfer.files;
  if (!files || !files.length) return;
  const m = message("drop");
  m.x = mathRound(e.clientX);
  m.y = mathRound(e.clientY);
  const text = wire(m);
  try {
    if (sendWithFiles) {
      try {
        return sendWithFiles(text, files);
      } catch (err) {}
    }
    send(text);
  } catch (err) {}
}, true);
const keepPage = (e) => {
  if (!internalDrag && hasFiles(e) && !e.defaultPrevented) e.preventDefault();
};
on(W, "dragover", keepPage, false);
on(W, "drop", keepPage, false);

// Context menus.
const nonText = ["button", "checkbox", "color", "file", "hidden", "image", "radio", "range", "reset", "submit"];
on(W, "contextmenu", (e) => {
  const path = e.composedPath ? e.composedPath() : [];
  const el = isElement(path[0]) ? path[0] : isElement(e.target) ? e.target : null;
  const m = message("context-menu");
  m.x = e.clientX;
  m.y = e.clientY;
  const field = el && el.closest ? el.closest("input,textarea") : null;
  const textField = field && (field.tagName === "TEXTAREA" || !includes(nonText, lower(field.type || "text")));
  const docSelection = () => String(W.getSelection ? W.getSelection() || "" : "");
  if ((textField && !field.readOnly && !field.disabled) || (el && el.isContentEditable)) m.e = true;
  let s;
  if (textField && lower(field.type) !== "password") {
    const a = field.selectionStart, b = field.selectionEnd;
    s = a != null && b != null && a !== b ? apply(stringSlice, String(field.value), [a, b]) : docSelection();
  } else if (!textField) {
    s = docSelection();
  }
  if (s) m.s = s;
  const link = el && el.closest ? el.closest("a[href],area[href]") : null;
  if (link) {
    m.l = typeof link.href === "string" ? link.href : link.href && link.href.baseVal;
    const lt = trim(link.innerText || link.textContent || "");
    if (lt) m.lt = lt;
  }
  const img = el && el.closest ? el.closest("img") : null;
  if (img) m.i = img.currentSrc || img.src;
  const media = el && el.closest ? el.closest("video,audio") : null;
  if (media) m.m = media.currentSrc || media.src;
  tell(m);
}, true);

// Theme colour.
let ready = false;
let lastColor;  // undefined: nothing sent yet
let canvas = null;
// Two lower-case hex digits of a colour component, rounded and clamped to 0..255.
const hex = (n) => {
  const v = mathMin(mathMax(mathRound(+n), 0), 255) || 0;
  return (v < 16 ? "0" : "") + apply(numberToString, v, [16]);
};
const normalise = (value) => {
  const v = trim(value || "");
  if (!v || !doc) return null;
  if (!canvas) {
    const el = doc.createElement("canvas");
    el.width = 1;
    el.height = 1;
    canvas = el.getContext("2d", { willReadFrequently: true });
    if (!canvas) return null;
  }
  canvas.fillStyle = "#000";
  canvas.fillStyle = v;
  let r = canvas.fillStyle;
  if (r === "#000000") {
    canvas.fillStyle = "#fff";
    canvas.fillStyle = v;
    r = canvas.fillStyle;
    if (r === "#ffffff") return null;
  }
  r = String(r);
  if (/^#[0-9a-fA-F]{6}$/.test(r)) return lower(r) + "ff";
  const f = /^rgba?\(\s*([-\d.]+)\s*,\s*([-\d.]+)\s*,\s*([-\d.]+)\s*(?:,\s*([-\d.]+)\s*)?\)$/.exec(r);
  if (f) return "#" + hex(+f[1]) + hex(+f[2]) + hex(+f[3]) + hex(f[4] === undefined ? 255 : +f[4] * 255);
  canvas.clearRect(0, 0, 1, 1);
  canvas.fillRect(0, 0, 1, 1);
  const d = canvas.getImageData(0, 0, 1, 1).data;
  return "#" + hex(d[0]) + hex(d[1]) + hex(d[2]) + hex(d[3]);
};
const queries = new MapC();
const themeColor = () => {
  const head = doc && doc.head;
  if (!head) return null;
  const metas = head.querySelectorAll("meta[name]");
  for (let i = 0; i < metas.length; i++) {
    const meta = metas[i];
    if (lower(meta.getAttribute("name")) !== "theme-color") continue;
    const media = trim(meta.getAttribute("media") || "");
    if (media && W.matchMedia) {
      let q = apply(mapGet, queries, [media]);
      if (!q) {
        q = W.matchMedia(media);
        apply(mapSet, queries, [media, q]);
        if (q.addEventListener) q.addEventListener("change", watchTheme);
        else if (q.addListener) q.addListener(watchTheme);
      }
      if (!q.matches) continue;
    }
    const c = normalise(meta.getAttribute("content"));
    if (c) return c;
  }
  return null;
};
// Before the ready signal no colour is no news; from it on every change is.
const reportTheme = () => {
  const c = themeColor();
  if (!ready && c === null) return;
  const v = c === null ? "" : c;
  if (v === lastColor) return;
  lastColor = v;
  const m = message("theme-color");
  m.v = v;
  tell(m);
};
function watchTheme() {
  reportTheme();
}
if (doc && W.MutationObserver) {
  const touchesMeta = (nodes) => {
    for (let i = 0; i < nodes.length; i++) {
      const n = nodes[i];
      if (n.nodeName === "META" || (n.querySelector && n.querySelector("meta"))) return true;
    }
    return false;
  };
  let watchedHead = null;
  const headObserver = new W.MutationObserver((records) => {
    for (let i = 0; i < records.length; i++) {
      const r = records[i];
      if (r.type === "attributes" || touchesMeta(r.addedNodes) || touchesMeta(r.removedNodes)) return watchTheme();
    }
  });
  const attach = () => {
    const head = doc.head;
    if (head === watchedHead) return;
    headObserver.disconnect();
    watchedHead = head;
    if (head) headObserver.observe(head, { subtree: true, childList: true, attributes: true, attributeFilter: ["name", "content", "media"] });
  };
  const rootObserver = new W.MutationObserver(() => {
    attach();
    rootWatch();
    watchTheme();
  });
  // Undefined at first, so that the document is observed even while it has no root element
  // (at document start it has none).
  let watchedRoot;
  const rootWatch = () => {
    const root = doc.documentElement;
    if (root === watchedRoot) return;
    watchedRoot = root;
    rootObserver.disconnect();
    rootObserver.observe(doc, { childList: true });
    if (root) rootObserver.observe(root, { childList: true });
  };
  rootWatch();
  attach();
}

// Content size, for windows that size themselves to their content.
let fit = null;
const applyFit = () => {
  const l = fit.limits;
  let rule = "width:max-content";
  if (l.minWidth > 0) rule += ";min-width:" + mathMax(l.minWidth - fit.reserve, 0) + "px";
  if (l.maxWidth > 0) rule += ";max-width:" + mathMax(l.maxWidth - fit.reserve, 0) + "px";
  if (l.minHeight > 0) rule += ";min-height:" + l.minHeight + "px";
  fitRule = ":where(:root){" + rule + "}";
  writeSheet();
};
const measure = (fromObserver) => {
  const root = doc && doc.documentElement;
  if (!root) return;
  const scroller = doc.scrollingElement || root;
  const r = root.getBoundingClientRect();
  const w = r.width, h = r.height;
  const sw = mathMax(W.innerWidth - scroller.clientWidth, 0);
  const body = doc.body;
  const sh = body && body.scrollWidth > body.clientWidth ? mathMax(W.innerHeight - scroller.clientHeight, 0) : 0;
  const reserve = fit.limits.maxHeight > 0 && h > fit.limits.maxHeight ? sw : 0;
  if (reserve !== fit.reserve) {
    fit.reserve = reserve;
    if (fromObserver) {
      if (!fit.frame) {
        fit.frame = true;
        W.requestAnimationFrame(() => {
          fit.frame = false;
          applyFit();
        });
      }
    } else {
      applyFit();
      return measure(false);
    }
  }
  const last = fit.last;
  if (last && last.w === w && last.h === h && last.sw === sw && last.sh === sh) return;
  fit.last = { w, h, sw, sh };
  const m = message("content-size");
  m.w = w;
  m.h = h;
  m.sw = sw;
  m.sh = sh;
  tell(m);
};
if (cfg.fit) {
  fit = { limits: cfg.fit, reserve: 0, started: false, last: null, frame: false };
  applyFit();
}

// Find in page.
let search = null;
const skipParents = ["SCRIPT", "STYLE", "NOSCRIPT", "TEMPLATE", "TEXTAREA"];
const highlights = W.CSS && W.CSS.highlights;
let findSheetAdded = false;
const stopFind = () => {
  if (!highlights && search && W.getSelection) W.getSelection().removeAllRanges();
  search = null;
  if (highlights) {
    highlights.delete("vexo-find");
    highlights.delete("vexo-find-active");
  }
};
const find = (text, options) => {
  const o = options || {};
  const q = String(text);
  const matchCase = !!o.matchCase;
  if (!(o.next && search && search.text === q && search.matchCase === matchCase)) {
    const ranges = [];
    const body = doc && doc.body;
    if (body && q) {
      const needle = matchCase ? q : lower(q);
      const walker = doc.createTreeWalker(body, 4);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const parent = n.parentElement;
        if (!parent || includes(skipParents, parent.tagName) || !parent.getClientRects().length) continue;
        const hay = matchCase ? n.data : lower(n.data);
        for (let at = apply(stringIndexOf, hay, [needle]); at >= 0; at = apply(stringIndexOf, hay, [needle, at + needle.length])) {
          const r = doc.createRange();
          r.setStart(n, at);
          r.setEnd(n, at + needle.length);
          push(ranges, r);
        }
      }
    }
    search = { text: q, matchCase, ranges, active: -1 };
  }
  const ranges = search.ranges;
  if (!ranges.length) {
    stopFind();
    return { matches: 0, active: 0 };
  }
  if (search.active < 0) search.active = o.backward ? ranges.length - 1 : 0;
  else search.active = (search.active + (o.backward ? ranges.length - 1 : 1)) % ranges.length;
  const active = ranges[search.active];
  if (highlights && W.Highlight) {
    if (!findSheetAdded && W.CSSStyleSheet && "adoptedStyleSheets" in doc) {
      const s = new W.CSSStyleSheet();
      s.replaceSync("::highlight(vexo-find){background-color:#fdeb62;color:#000}::highlight(vexo-find-active){background-color:#ff9632;color:#000}");
      doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, s];
      findSheetAdded = true;
    }
    highlights.set("vexo-find", construct(W.Highlight, ranges));
    highlights.set("vexo-find-active", new W.Highlight(active));
  } else if (W.getSelection) {
    const sel = W.getSelection();
    sel.removeAllRanges();
    sel.addRange(active);
  }
  const el = active.startContainer.parentElement;
  if (el && el.scrollIntoView) el.scrollIntoView({ block: "center", inline: "nearest" });
  return { matches: ranges.length, active: search.active + 1 };
};

// Document ready.
const domReady = () => {
  ready = true;
  reportTheme();
  if (fit) {
    fit.started = true;
    measure(false);
    if (W.ResizeObserver && doc.documentElement) new W.ResizeObserver(() => measure(true)).observe(doc.documentElement);
    on(W, "resize", () => measure(false), false);
  }
  tell(message("dom-ready"));
};
if (doc && doc.readyState === "loading") {
  let done = false;
  on(doc, "DOMContentLoaded", () => {
    if (done) return;
    done = true;
    domReady();
  }, false);
} else {
  domReady();
}

defineProperty(W, "vexo", { value: runtime, enumerable: true, writable: false, configurable: false });
defineProperty(W, "__vexo", {
  value: freeze({ receive, find, stopFind }),
  enumerable: false,
  writable: false,
  configurable: false,
});
