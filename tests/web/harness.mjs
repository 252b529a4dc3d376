// The browser tests' harness: build-web/ served on 127.0.0.1, the engine
// VIEW_WEB_ENGINE names (engines.mjs) driving it, and the page read back as
// text exactly as the desktop suites read the window (tests/e2e/screen.cpp):
// whole scale, black bars, a grey border ring, every logical pixel one flat
// block, every cell one of the atlas's glyphs.
import { after, afterEach, before } from "node:test";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { readFile, stat } from "node:fs/promises";
import { createHash } from "node:crypto";
import { gzipSync } from "node:zlib";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { launchEngine } from "./engines.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const buildDir = process.env.VIEW_WEB_BUILD ?? path.resolve(here, "../../build-web");

// The desktop's expectations, compiled for Node (tests/web/expected_screens.cpp).
const require = createRequire(import.meta.url);
const expected = await require(path.join(buildDir, "expected_screens.js"))();
const titleScreenC = expected.cwrap("viewTitleScreen", "string", []);
const boardScreenC = expected.cwrap("viewBoardScreen", "string", ["string", "number", "number", "number"]);
const readScreenC = expected.cwrap("viewReadScreen", "string", ["number", "number", "number", "number", "number"]);

export const kColumns = 19;
export const kRows = 10;
export const kBoardSide = 9;

export const titleScreen = () => titleScreenC();

// The board as the game draws it: cells[y][x] 0-based, the cursor 1-based.
export class Board {
  constructor() {
    this.cells = Array.from({ length: kBoardSide }, () => Array(kBoardSide).fill("."));
    this.px = 5;
    this.py = 5;
    this.lost = false;
  }
  clone() {
    const copy = new Board();
    copy.cells = this.cells.map(row => row.slice());
    Object.assign(copy, { px: this.px, py: this.py, lost: this.lost });
    return copy;
  }
  screen() {
    return boardScreenC(this.cells.map(row => row.join("")).join(""), this.px, this.py, this.lost ? 1 : 0);
  }
}

// Decodes a PNG of the page showing a columns x rows grid: { text, faults }.
// `clip` ({left, top, width, height}, in the picture's pixels) is the
// canvas's box, read as the desktop suites read a window; everything else
// must be black but the rectangles `masks`, the page's controls.
export function readScreen(png, columns = kColumns, rows = kRows, { clip, masks = [] } = {}) {
  const page = PNG.sync.read(png);
  if (clip && (clip.left < 0 || clip.top < 0 || clip.left + clip.width > page.width ||
               clip.top + clip.height > page.height)) {
    return { text: "", faults: [`the canvas's box ${JSON.stringify(clip)} is not within the ${page.width}x${page.height} page`] };
  }
  const outside = [];
  if (clip) {
    const within = (r, x, y) => x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
    for (let y = 0; y < page.height && outside.length < 4; ++y) {
      for (let x = 0; x < page.width && outside.length < 4; ++x) {
        const i = (y * page.width + x) * 4;
        const colour = (page.data[i] << 16) | (page.data[i + 1] << 8) | page.data[i + 2];
        if (colour !== 0 && !within(clip, x, y) && !masks.some(m => within(m, x, y))) {
          outside.push(`page pixel (${x}, ${y}) beside the canvas is ${colour.toString(16).padStart(6, "0")}, not black`);
        }
      }
    }
  }
  const read = decode(clip ? crop(page, clip) : page, columns, rows);
  read.faults.unshift(...outside);
  return read;
}

function crop(image, { left, top, width, height }) {
  const out = { width: Math.max(0, Math.min(width, image.width - left)),
                height: Math.max(0, Math.min(height, image.height - top)) };
  out.data = Buffer.alloc(out.width * out.height * 4);
  for (let y = 0; y < out.height; ++y) {
    image.data.copy(out.data, y * out.width * 4, ((top + y) * image.width + left) * 4,
                    ((top + y) * image.width + left + out.width) * 4);
  }
  return out;
}

// The desktop suites' decoder (tests/e2e/screen_read.cpp) on an RGBA image.
function decode(image, columns, rows) {
  const count = image.width * image.height;
  const pixels = expected._malloc(Math.max(4, count * 4));
  try {
    const words = expected.HEAPU32.subarray(pixels / 4, pixels / 4 + count);
    for (let i = 0; i < count; ++i) {
      words[i] = (image.data[4 * i] << 16) | (image.data[4 * i + 1] << 8) | image.data[4 * i + 2];
    }
    const [text, faults] = readScreenC(pixels, image.width, image.height, columns, rows).split("\n--");
    return { text, faults: faults.split("\n").slice(1) };
  } finally {
    expected._free(pixels);
  }
}

// The grid framed so that trailing blanks show, then what was wrong.
export function describe(read) {
  const bar = "+" + "-".repeat(kColumns) + "+";
  return [bar, ...read.text.split("\n").map(row => `|${row}|`), bar, ...read.faults.map(f => `  ${f}`)].join("\n");
}

// A static server of the build tree on 127.0.0.1 (any free port). It
// answers as a plain static host does, as `host` tells:
//   caching: "none" (no caching header at all, the default),
//            "last-modified" (each file's modification time, with
//            If-Modified-Since answered 304), "etag" (a hash of the file,
//            with If-None-Match answered 304), or "max-age=N" (Cache-Control,
//            with Last-Modified as well);
//   gzip:    bodies gzipped (level 9) for a browser that accepts it.
// server.dir is the folder it serves, which a test may change (a host's
// new build); server.sent lists what it sent: { name, status, bytes }, the
// bytes of the body as sent.
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".webmanifest": "application/manifest+json", ".png": "image/png" };
export async function serve(dir = buildDir, port = 0, { caching = "none", gzip = false } = {}) {
  const sent = [];
  const server = createServer(async (request, response) => {
    const send = (status, headers, body) => {
      sent.push({ name: request.url, status, bytes: body?.length ?? 0 });
      response.writeHead(status, headers).end(body);
    };
    // A folder's page is its index.html, as on any static host.
    const name = path.normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "");
    const file = path.join(host.dir, name === "" || name.endsWith("/") ? `${name}index.html` : name);
    if (!file.startsWith(host.dir + path.sep) || !existsSync(file)) {
      send(404, {});
      return;
    }
    let body = await readFile(file);
    const headers = { "content-type": types[path.extname(file)] ?? "application/octet-stream" };
    const modified = new Date(Math.floor((await stat(file)).mtimeMs / 1000) * 1000);
    const etag = `"${createHash("sha256").update(body).digest("hex").slice(0, 16)}"`;
    let fresh = false;
    if (caching === "etag") {
      headers.etag = etag;
      fresh = request.headers["if-none-match"] === etag;
    } else if (caching !== "none") {
      headers["last-modified"] = modified.toUTCString();
      const since = Date.parse(request.headers["if-modified-since"] ?? "");
      fresh = since >= modified.getTime();
      if (caching.startsWith("max-age=")) {
        headers["cache-control"] = caching;
      }
    }
    if (fresh) {
      send(304, headers);
      return;
    }
    if (gzip && /\bgzip\b/.test(request.headers["accept-encoding"] ?? "")) {
      body = gzipSync(body, { level: 9 });
      headers["content-encoding"] = "gzip";
    }
    send(200, headers, body);
  });
  await new Promise(resolve => server.listen(port, "127.0.0.1", resolve));
  const host = {
    dir,
    sent,
    url: `http://127.0.0.1:${server.address().port}`,
    // The engines keep their connections open: closed here, not waited for.
    close: () => new Promise(resolve => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
  return host;
}

// A test file's browser: build-web/ served and the engine started before its
// tests, both ended after them. browser.open(NAME, options) opens the
// build's page NAME in a new tab of the engine (options as engine.open's);
// browser.engine is the engine, browser.server the build's server.
export function testBrowser() {
  const browser = {
    open: (name, options) => browser.engine.open(`${browser.server.url}/${name}`, options),
  };
  // The tabs a test left open, closed once it ends, however it ended: a
  // failed assertion skips the test's own close, and WebKitWebDriver drives
  // one MiniBrowser at a time, so that every later test would fail too.
  const open = new Set();
  before(async () => {
    browser.server = await serve();
    browser.engine = await launchEngine();
    const openTab = browser.engine.open.bind(browser.engine);
    browser.engine.open = async (...args) => {
      const tab = await openTab(...args);
      const close = tab.close.bind(tab);
      open.add(tab);
      tab.close = () => {
        open.delete(tab);
        return close();
      };
      return tab;
    };
  });
  afterEach(async () => {
    for (const tab of [...open]) {
      await tab.close().catch(() => {});
    }
  });
  after(async () => {
    await browser.engine?.close();
    await browser.server?.close();
  });
  return browser;
}

// The page as a player sees it, its controls (the full-screen button, the
// keys on screen) read as bars, decoded.
export async function readCanvas(tab, columns, rows) {
  const boxes = await tab.evaluate(() => {
    const ratio = devicePixelRatio;
    const box = element => {
      const r = element.getBoundingClientRect();
      return { left: Math.round(r.left * ratio), top: Math.round(r.top * ratio),
               width: Math.round(r.width * ratio), height: Math.round(r.height * ratio) };
    };
    // A control is drawn where the browser rounds its box to, which at a
    // fractional ratio may be a CSS pixel off: its box and a CSS pixel
    // around it.
    const cover = element => {
      const r = element.getBoundingClientRect();
      const left = Math.floor((r.left - 1) * ratio), top = Math.floor((r.top - 1) * ratio);
      return { left, top, width: Math.ceil((r.right + 1) * ratio) - left, height: Math.ceil((r.bottom + 1) * ratio) - top };
    };
    const shown = [...document.querySelectorAll("#fullscreen, #keys")].filter(e => e.getClientRects().length > 0);
    return { clip: box(document.getElementById("canvas")), masks: shown.map(cover) };
  });
  return readScreen(await tab.picture(), columns, rows, boxes);
}

// Clicks an element that loads a new document in the tab (the page's "Start
// again"), and returns once the tab holds that new document, fully loaded: a
// read in between would still see the old one. The old document is marked
// before the click; the new one has no mark. An evaluation while the engine
// swaps the documents may fail, and is tried again.
export async function clickToLoad(tab, selector, timeout = 30000) {
  await tab.evaluate(() => { window.viewTestOldDocument = true; });
  await tab.click(selector);
  const deadline = Date.now() + timeout;
  for (;;) {
    const loaded = await tab.evaluate(() => window.viewTestOldDocument !== true &&
                                            document.readyState === "complete").catch(() => false);
    if (loaded) {
      return;
    }
    if (Date.now() >= deadline) {
      throw new Error(`clicking ${selector} loaded no new document within ${timeout} ms`);
    }
    await new Promise(resolve => setTimeout(resolve, 30));
  }
}

// Polls the page until it shows one of the screens; returns its index, or
// -1 at the timeout or once the program has ended. last.read gets the last read.
export async function waitForScreen(tab, screens, last = {}, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await ended(tab)) {
      return -1;
    }
    last.read = await readCanvas(tab);
    if (last.read.faults.length === 0) {
      const shown = screens.indexOf(last.read.text);
      if (shown !== -1) {
        return shown;
      }
    }
    if (Date.now() >= deadline) {
      return -1;
    }
    await new Promise(resolve => setTimeout(resolve, 30));
  }
}

// What the page recorded: { printed, errorLines, exitStatus, build }
// (exitStatus undefined while the program runs; build the one the page
// loaded, "jspi" or "asyncify").
export async function record(tab) {
  return tab.evaluate(() => {
    const { printed, errorLines, exitStatus, build } = window.viewRecord ?? {};
    return { printed: printed ?? [], errorLines: errorLines ?? [], exitStatus: exitStatus ?? null, build: build ?? null };
  });
}

// The exit status the page was given, or undefined while the program runs.
export async function ended(tab) {
  return (await tab.evaluate(() => window.viewRecord?.exitStatus ?? null)) ?? undefined;
}

export async function waitForEnd(tab, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const status = await ended(tab);
    if (status !== undefined) {
      return status;
    }
    if (Date.now() >= deadline) {
      throw new Error(`the program did not end within ${timeout} ms`);
    }
    await new Promise(resolve => setTimeout(resolve, 50));
  }
}

// The page's status line as a player reads it.
export async function statusLine(tab) {
  return tab.evaluate(() => {
    const line = document.getElementById("status");
    return line.hidden ? "" : line.innerText;
  });
}

// Whether the element is shown on the page.
export async function visible(tab, selector) {
  return tab.evaluate(s => {
    const element = document.querySelector(s);
    return Boolean(element) && element.getClientRects().length > 0 &&
      getComputedStyle(element).visibility !== "hidden";
  }, selector);
}
