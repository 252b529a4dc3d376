// The browser tests' harness: build-web/ served on 127.0.0.1, Debian's
// Chromium headless through playwright-core, and the canvas read back as
// text exactly as the desktop suites read the window (tests/e2e/screen.cpp):
// whole scale, black bars, a grey border ring, every logical pixel one flat
// block, every cell one of the atlas's glyphs.
import { after, before } from "node:test";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const buildDir = process.env.VIEW_WEB_BUILD ?? path.resolve(here, "../../build-web");
const browserPath = process.env.VIEW_CHROMIUM ?? "/usr/bin/chromium";

// The desktop's expectations, compiled for Node (tests/web/expected_screens.cpp).
const require = createRequire(import.meta.url);
const expected = await require(path.join(buildDir, "expected_screens.js"))();
const titleScreenC = expected.cwrap("viewTitleScreen", "string", []);
const boardScreenC = expected.cwrap("viewBoardScreen", "string", ["string", "number", "number", "number"]);
const glyphRow = expected.cwrap("viewGlyphRow", "number", ["number", "number"]);

export const kColumns = 19;
export const kRows = 10;
export const kBoardSide = 9;
const kGlyphWidth = 8;
const kGlyphHeight = 16;
const kInk = 0xffffff;
const kBlack = 0x000000;
const kBorder = 0x2e2e2e;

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

// Every distinct glyph picture with the byte it shows; a picture shared by
// several bytes reads as the first counting up from 0x20 (the blank as ' ').
const glyphs = new Map();
for (let i = 0; i < 256; ++i) {
  const b = (0x20 + i) % 256;
  const key = Array.from({ length: kGlyphHeight }, (_, y) => glyphRow(b, y)).join(",");
  if (!glyphs.has(key)) {
    glyphs.set(key, String.fromCharCode(b));
  }
}

// Decodes a PNG of the canvas showing a columns x rows grid: { text, faults }.
export function readScreen(png, columns = kColumns, rows = kRows) {
  const image = PNG.sync.read(png);
  const at = (x, y) => {
    const i = (y * image.width + x) * 4;
    return (image.data[i] << 16) | (image.data[i + 1] << 8) | image.data[i + 2];
  };
  const faults = [];
  const hex = c => c.toString(16).toUpperCase().padStart(6, "0");
  const width = columns * kGlyphWidth + 2;
  const height = rows * kGlyphHeight + 2;
  const w = image.width, h = image.height;
  if (w === 0 || h === 0) {
    return { text: "", faults: ["the canvas could not be read"] };
  }
  const widthBound = w * height <= h * width;
  const limit = widthBound ? w : h, canvas = widthBound ? width : height;
  if (limit % canvas !== 0) {
    return { text: "", faults: [`a ${w}x${h} canvas shows the ${width}x${height} grid at no whole scale`] };
  }
  const scale = limit / canvas;
  const left = Math.floor((w - width * scale) / 2), top = Math.floor((h - height * scale) / 2);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const inside = x >= left && x < left + width * scale && y >= top && y < top + height * scale;
      if (!inside && at(x, y) !== kBlack) {
        faults.push(`bar pixel (${x}, ${y}) is ${hex(at(x, y))}, not black`);
      }
    }
  }
  const logical = (x, y) => {
    const x0 = left + x * scale, y0 = top + y * scale;
    const colour = at(x0, y0);
    for (let dy = 0; dy < scale; ++dy) {
      for (let dx = 0; dx < scale; ++dx) {
        if (at(x0 + dx, y0 + dy) !== colour) {
          faults.push(`logical pixel (${x}, ${y}) is not one flat ${scale}x${scale} block`);
          return colour;
        }
      }
    }
    return colour;
  };
  const expectBorder = (x, y) => {
    const colour = logical(x, y);
    if (colour !== kBorder) {
      faults.push(`border pixel (${x}, ${y}) is ${hex(colour)}, not 2E2E2E`);
    }
  };
  for (let x = 0; x < width; ++x) {
    expectBorder(x, 0);
    expectBorder(x, height - 1);
  }
  for (let y = 1; y < height - 1; ++y) {
    expectBorder(0, y);
    expectBorder(width - 1, y);
  }
  let text = "";
  for (let row = 0; row < rows; ++row) {
    for (let column = 0; column < columns; ++column) {
      const picture = [];
      let clean = true;
      for (let y = 0; y < kGlyphHeight; ++y) {
        let bits = 0;
        for (let x = 0; x < kGlyphWidth; ++x) {
          const colour = logical(1 + column * kGlyphWidth + x, 1 + row * kGlyphHeight + y);
          if (colour === kInk) {
            bits |= 0x80 >> x;
          } else if (colour !== kBlack) {
            clean = false;
          }
        }
        picture.push(bits);
      }
      const found = glyphs.get(picture.join(","));
      if (!clean || found === undefined) {
        faults.push(`cell (${column + 1}, ${row + 1}) (1-based) ${clean ? "matches no glyph" : "holds colours other than ink and black"}`);
      }
      text += clean && found !== undefined ? found : "?";
    }
    if (row + 1 < rows) {
      text += "\n";
    }
  }
  return { text, faults: faults.slice(0, 8).concat(faults.length > 8 ? [`... and ${faults.length - 8} more`] : []) };
}

// The grid framed so that trailing blanks show, then what was wrong.
export function describe(read) {
  const bar = "+" + "-".repeat(kColumns) + "+";
  return [bar, ...read.text.split("\n").map(row => `|${row}|`), bar, ...read.faults.map(f => `  ${f}`)].join("\n");
}

// A static server of the build tree on 127.0.0.1 (any free port).
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
export async function serve(dir = buildDir) {
  const server = createServer(async (request, response) => {
    const name = path.normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "");
    const file = path.join(dir, name);
    if (!file.startsWith(dir + path.sep) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const body = await readFile(file);
    response.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" }).end(body);
  });
  await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise(r => server.close(r)) };
}

export async function launch() {
  return chromium.launch({
    executablePath: browserPath,
    headless: true,
    // WebGL through SwiftShader, on any machine.
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-sandbox"],
  });
}

// A page of the served build, with what it says on its console and in its
// boxes recorded: { page, console: [{type, text}], dialogs: [text] }.
// Boxes are dismissed as a player would after reading them.
export async function open(browser, url, viewport = { width: 462, height: 486 }) {
  const page = await browser.newPage({ viewport });
  const seen = { page, console: [], dialogs: [], errors: [] };
  page.on("console", message => seen.console.push({ type: message.type(), text: message.text() }));
  page.on("pageerror", error => seen.errors.push(String(error)));
  page.on("dialog", async dialog => {
    seen.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  await page.goto(url);
  return seen;
}

// A test file's browser: build-web/ served and Chromium started before its
// tests, both ended after them. session.open(NAME, viewport) opens the
// build's page NAME as open() does; session.browser is the browser.
export function browserSession() {
  const session = {
    open: (name, viewport) => open(session.browser, `${session.server.url}/${name}`, viewport),
  };
  before(async () => {
    session.server = await serve();
    session.browser = await launch();
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}

export async function readCanvas(page) {
  return readScreen(await page.locator("#canvas").screenshot({ animations: "disabled" }));
}

// Polls the canvas until it shows one of the screens; returns its index, or
// -1 at the timeout or once the program has ended. last.read gets the last read.
export async function waitForScreen(page, screens, last = {}, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    if (await ended(page)) {
      return -1;
    }
    last.read = await readCanvas(page);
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

// The exit status the page was given, or undefined while the program runs.
export async function ended(page) {
  return page.evaluate(() => document.body.dataset.exitStatus);
}

export async function waitForEnd(page, timeout = 30000) {
  await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined, null, { timeout });
  return ended(page);
}

// The page's status line as a player reads it.
export async function statusLine(page) {
  const line = page.locator("#status");
  return (await line.isVisible()) ? line.innerText() : "";
}
