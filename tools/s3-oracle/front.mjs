// The sync store's test service: s3rver (which stores objects and does multipart uploads, but
// ignores If-None-Match and If-Match and, in 3.7.1, accepts any Signature Version 4 signature of a
// known access key) behind a node:http front that checks each request's signature and payload
// hash as the standard describes it (from the request as received, not from the client's code),
// enforces both conditions against s3rver's ETags under a per-key lock, and forwards every
// request unchanged otherwise, Host header included. Both listen on 127.0.0.1 at ports the system
// chooses; the front prints "s3rver N" and "front N" when ready.
//
// Fault switches, for the client's hostile-service cases: GET
// /__front/fault?scope=PATH&name=NAME[&times=N] (no bucket is named "__front"), and
// /__front/reset?scope=PATH to clear a scope's. A fault acts on the next N requests (all when N
// is absent) whose path starts with PATH ("/bucket/prefix/"), so that tests running side by side
// under prefixes of their own do not meet each other's faults:
//   weak      answers' ETags get a weak prefix (W/"...")
//   noetag    answers carry no ETag
//   ignore    conditions are not enforced (s3rver alone)
//   redirect  307 to the same path on s3rver
//   5xx       503 with an S3 error body
//   bigerror  500 with a 4 MiB body of error XML
//   truncate  GET bodies cut at half their Content-Length, then the connection dropped
//   gzip      GET bodies gzip-compressed, with Content-Encoding: gzip
//   slow      GET bodies sent a byte every 100 ms
//   altered   GET bodies with their first byte changed
//
// Usage: node front.mjs <directory> <bucket> [<watched pid>]: stops when the watched process
// (the test runner) has gone, on SIGTERM, or after 90 idle minutes, so that no run leaves it
// behind.
import crypto from "node:crypto";
import http from "node:http";
import zlib from "node:zlib";
import S3rver from "s3rver";

const [directory, bucket, watched] = process.argv.slice(2);
const backend = new S3rver({
  address: "127.0.0.1",
  port: 0,
  silent: true,
  directory,
  configureBuckets: [{ name: bucket }],
});
const { port: backendPort } = await backend.run();

// s3rver's one account.
const secrets = new Map([["S3RVER", "S3RVER"]]);

// Every byte but the unreserved ones as %XX, upper case; "/" kept when asked.
function escape(bytes, keepSlash) {
  let out = "";
  for (const b of bytes) {
    const c = String.fromCharCode(b);
    if (/[A-Za-z0-9\-._~]/.test(c) || (keepSlash && c === "/")) out += c;
    else out += "%" + b.toString(16).toUpperCase().padStart(2, "0");
  }
  return out;
}
function unescape(text) {
  const bytes = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "%" && /^[0-9A-Fa-f]{2}$/.test(text.slice(i + 1, i + 3))) {
      bytes.push(parseInt(text.slice(i + 1, i + 3), 16));
      i += 2;
    } else bytes.push(...Buffer.from(text[i], "utf8"));
  }
  return Buffer.from(bytes);
}
const hmac = (key, text) => crypto.createHmac("sha256", key).update(text).digest();
const sha256 = (data) => crypto.createHash("sha256").update(data).digest("hex");

// The reason a request's signature is refused, or null when it holds.
function checkSignature(req, body) {
  const auth = req.headers.authorization ?? "";
  const m = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/s3\/aws4_request, ?SignedHeaders=([a-z0-9;-]+), ?Signature=([0-9a-f]{64})$/.exec(auth);
  if (!m) return ["AccessDenied", 403];
  const [, access, date, region, signedList, signature] = m;
  const secret = secrets.get(access);
  if (secret === undefined) return ["InvalidAccessKeyId", 403];
  const hash = req.headers["x-amz-content-sha256"];
  if (hash !== sha256(body)) return ["XAmzContentSHA256Mismatch", 400];
  const stamp = req.headers["x-amz-date"] ?? "";
  if (!stamp.startsWith(date)) return ["AccessDenied", 403];
  const [rawPath, rawQuery = ""] = req.url.split(/\?(.*)/s);
  const uri = escape(unescape(rawPath), true);
  const query = rawQuery
    .split("&")
    .filter(Boolean)
    .map((p) => {
      const [k, v = ""] = p.split(/=(.*)/s);
      return [escape(unescape(k), false), escape(unescape(v), false)];
    })
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0))
    .map(([k, v]) => `${k}=${v}`)
    .join("&");
  const names = signedList.split(";");
  if (!names.includes("host")) return ["AccessDenied", 403];
  let block = "";
  for (const n of names) {
    const v = req.headersDistinct?.[n] ?? (req.headers[n] === undefined ? undefined : [req.headers[n]]);
    if (v === undefined) return ["AccessDenied", 403];
    block += `${n}:${v.map((x) => String(x).trim().replace(/\s+/g, " ")).join(",")}\n`;
  }
  const canonical = [req.method, uri, query, block, signedList, hash].join("\n");
  const scope = `${date}/${region}/s3/aws4_request`;
  const toSign = ["AWS4-HMAC-SHA256", stamp, scope, sha256(canonical)].join("\n");
  let key = Buffer.from("AWS4" + secret);
  for (const part of [date, region, "s3", "aws4_request"]) key = hmac(key, part);
  const want = hmac(key, toSign).toString("hex");
  return crypto.timingSafeEqual(Buffer.from(want), Buffer.from(signature)) ? null : ["SignatureDoesNotMatch", 403];
}

let faults = []; // { scope, name, left } (left Infinity: all)
function fault(name, path) {
  const f = faults.find((x) => x.name === name && x.left > 0 && path.startsWith(x.scope));
  if (!f) return false;
  f.left -= 1;
  return true;
}

// One promise chain a key: conditional and plain writes and deletes of a key run one at a time.
const locks = new Map();
async function withLock(key, fn) {
  const before = locks.get(key) ?? Promise.resolve();
  let release;
  const mine = new Promise((r) => (release = r));
  const chain = before.then(() => mine);
  locks.set(key, chain);
  await before;
  try {
    return await fn();
  } finally {
    release();
    if (locks.get(key) === chain) locks.delete(key);
  }
}

function forward(method, path, headers, body) {
  return new Promise((resolve, reject) => {
    const r = http.request({ host: "127.0.0.1", port: backendPort, method, path, headers }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
      res.on("error", reject);
    });
    r.on("error", reject);
    r.end(body);
  });
}

// The current ETag of an object, or null when it has none. s3rver serves unsigned requests.
async function currentETag(path) {
  const a = await forward("HEAD", path, {}, undefined);
  return a.status === 200 ? a.headers.etag ?? "" : null;
}

function s3Error(res, status, code) {
  const body = `<?xml version="1.0" encoding="UTF-8"?><Error><Code>${code}</Code><Message>front</Message></Error>`;
  res.writeHead(status, { "Content-Type": "application/xml", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    req.on("data", (d) => parts.push(d));
    req.on("end", () => resolve(Buffer.concat(parts)));
    req.on("error", reject);
  });
}

let idle;
function touch() {
  clearTimeout(idle);
  // Longer than any gap between the tests of one CTest run, which may spread them out.
  idle = setTimeout(stop, 90 * 60 * 1000);
}

async function handle(req, res) {
  touch();
  const url = new URL(req.url, "http://front");
  if (url.pathname.startsWith("/__front/")) {
    const scope = url.searchParams.get("scope") ?? "/";
    if (url.pathname === "/__front/reset") faults = faults.filter((f) => f.scope !== scope);
    if (url.pathname === "/__front/fault") {
      const times = url.searchParams.get("times");
      faults.push({ scope, name: url.searchParams.get("name"), left: times ? Number(times) : Infinity });
    }
    res.writeHead(204);
    res.end();
    return;
  }
  const body = await readBody(req);
  const refused = checkSignature(req, body);
  if (refused) return s3Error(res, refused[1], refused[0]);
  const objectPath = url.pathname;
  // S3 answers a bucket's HEAD without listing it; s3rver lists every object, reading metadata
  // that another test's write may have half written (a 500 while tests run side by side).
  if (req.method === "HEAD" && (objectPath === `/${bucket}` || objectPath === `/${bucket}/`)) {
    res.writeHead(200, { "Content-Length": 0 });
    res.end();
    return;
  }
  const isObject = objectPath.split("/").filter(Boolean).length >= 2;
  const query = url.searchParams;
  if (isObject && fault("redirect", objectPath)) {
    res.writeHead(307, { Location: `http://127.0.0.1:${backendPort}${req.url}`, "Content-Length": 0 });
    res.end();
    return;
  }
  if (isObject && fault("5xx", objectPath)) return s3Error(res, 503, "SlowDown");
  if (isObject && fault("bigerror", objectPath)) {
    const big = `<Error><Code>InternalError</Code><Message>${"x".repeat(4 << 20)}</Message></Error>`;
    res.writeHead(500, { "Content-Type": "application/xml", "Content-Length": Buffer.byteLength(big) });
    res.end(big);
    return;
  }

  const mutating = isObject && (req.method === "PUT" || req.method === "DELETE") && !query.has("uploadId");
  const run = async () => {
    if (req.method === "PUT" && mutating && !fault("ignore", objectPath)) {
      const noneMatch = req.headers["if-none-match"];
      const match = req.headers["if-match"];
      if (noneMatch !== undefined || match !== undefined) {
        const etag = await currentETag(objectPath);
        if (noneMatch === "*" && etag !== null) return { refused: 412 };
        if (match !== undefined && (etag === null || etag !== match)) return { refused: 412 };
      }
    }
    return forward(req.method, req.url, req.headers, body.length ? body : undefined);
  };
  const a = mutating ? await withLock(objectPath, run) : await run();
  if (a.refused) return s3Error(res, a.refused, "PreconditionFailed");

  const headers = { ...a.headers };
  delete headers["transfer-encoding"];
  delete headers.connection;
  if (headers.etag !== undefined && fault("weak", objectPath)) headers.etag = `W/${headers.etag}`;
  if (headers.etag !== undefined && fault("noetag", objectPath)) delete headers.etag;
  let out = a.body;
  const getBody = req.method === "GET" && isObject && a.status === 200;
  if (getBody && fault("altered", objectPath) && out.length) {
    out = Buffer.from(out);
    out[0] ^= 0x20;
  }
  if (getBody && fault("gzip", objectPath)) {
    out = zlib.gzipSync(out);
    headers["content-encoding"] = "gzip";
  }
  if (req.method !== "HEAD") headers["content-length"] = out.length;
  if (getBody && fault("truncate", objectPath)) {
    res.writeHead(a.status, headers);
    res.write(out.subarray(0, Math.floor(out.length / 2)));
    setTimeout(() => res.destroy(), 20);
    return;
  }
  if (getBody && fault("slow", objectPath)) {
    res.writeHead(a.status, headers);
    let at = 0;
    const tick = setInterval(() => {
      if (res.destroyed || at >= out.length) {
        clearInterval(tick);
        res.end();
        return;
      }
      res.write(out.subarray(at, at + 1));
      at += 1;
    }, 100);
    res.on("close", () => clearInterval(tick));
    return;
  }
  res.writeHead(a.status, headers);
  res.end(req.method === "HEAD" ? undefined : out);
}

const front = http.createServer((req, res) => {
  handle(req, res).catch((e) => {
    if (!res.headersSent) s3Error(res, 502, "FrontFailed");
    else res.destroy();
    process.stderr.write(`front: ${e}\n`);
  });
});
front.listen(0, "127.0.0.1", () => {
  process.stdout.write(`s3rver ${backendPort}\nfront ${front.address().port}\n`);
});

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  front.close();
  front.closeAllConnections?.();
  await backend.close();
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
touch();
if (watched) {
  setInterval(() => {
    try {
      process.kill(Number(watched), 0);
    } catch {
      stop();
    }
  }, 1000).unref();
}
