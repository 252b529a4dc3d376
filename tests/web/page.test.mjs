// view's page in the engine VIEW_WEB_ENGINE names (engines.mjs): what a
// player sees and can do, read from the page's pixels and the page itself.
// The build is build-web/ (scripts/web).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  appendFileSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync,
} from "node:fs";
import { createHash } from "node:crypto";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  Board, buildDir, clickToLoad, describe as frame, ended, kBoardSide, readCanvas, readScreen, record, serve,
  statusLine, testBrowser, titleScreen, visible, waitForEnd, waitForScreen,
} from "./harness.mjs";
import { chosenEngine } from "./engines.mjs";

const browser = testBrowser();
const engine = () => browser.engine.name;

// Fails with both screens drawn when the page never shows `screen`.
async function expectScreen(tab, screen, why = "") {
  const last = {};
  const shown = await waitForScreen(tab, [screen], last);
  assert.equal(shown, 0, `${why}the page never showed\n${frame({ text: screen, faults: [] })}\nit showed\n` +
    (last.read ? frame(last.read) : "(nothing: the program had ended)"));
}

// Polls the page until fn (run in it) gives a true value.
async function waitFor(tab, fn, why, timeout = 10000) {
  const deadline = Date.now() + timeout;
  while (!(await tab.evaluate(fn))) {
    assert.ok(Date.now() < deadline, why);
    await new Promise(resolve => setTimeout(resolve, 50));
  }
}

// Moves the cursor from the board's position to (x, y), each step through
// `press` (a key's name: "A", "D", "W", "S").
async function moveCursor(press, board, x, y) {
  const keys = "A".repeat(Math.max(0, board.px - x)) + "D".repeat(Math.max(0, x - board.px)) +
    "W".repeat(Math.max(0, board.py - y)) + "S".repeat(Math.max(0, y - board.py));
  for (const key of keys) {
    await press(key);
  }
  board.px = x;
  board.py = y;
}

// Plays a game from the title to its end, every key through `press` (a
// key's name: "Space", "W", "A", "S", "D"), digging the board row by row
// until a mine; then one more key ends the program.
async function playToTheEnd(tab, press) {
  await expectScreen(tab, titleScreen());
  await press("Space");
  let board = new Board();
  await expectScreen(tab, board.screen());
  for (let y = 1; y <= kBoardSide; ++y) {
    for (let i = 0; i < kBoardSide; ++i) {
      const x = y % 2 === 1 ? 1 + i : kBoardSide - i;
      await moveCursor(press, board, x, y);
      await press("Space");
      const safe = board.clone(), lost = board.clone();
      safe.cells[y - 1][x - 1] = " ";
      lost.cells[y - 1][x - 1] = "*";
      lost.lost = true;
      const last = {};
      const shown = await waitForScreen(tab, [safe.screen(), lost.screen()], last);
      assert.notEqual(shown, -1, `digging (${x}, ${y}) should show\n${frame({ text: safe.screen(), faults: [] })}\nor\n` +
        `${frame({ text: lost.screen(), faults: [] })}\nit showed\n${last.read ? frame(last.read) : "(the end)"}`);
      if (shown === 1) {
        assert.equal(await ended(tab), undefined, "the losing screen waits for a key");
        await press("Space");
        assert.equal(await waitForEnd(tab), "0");
        assert.match(await statusLine(tab), /view has ended\./);
        return;
      }
      board = safe;
    }
  }
  assert.fail("no mine among all 81 cells (one deal in 10^10)");
}

const keyboard = tab => key => tab.press(key === "Space" || key === "Escape" ? key : key.toLowerCase());

// The canvas's box on the page, in CSS pixels.
const canvasBox = tab => tab.evaluate(() => {
  const r = document.getElementById("canvas").getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
});

// The canvas's box in the screen's pixels, and the pixel ratio, once the box
// is width x height, or as they are at the timeout. The page fits the canvas
// on the engine's resize event, after the resize has returned: a frame read
// before then is still the old size's, and a sharp one.
async function settledCanvasBox(tab, width, height, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const shown = await tab.evaluate(() => {
      const r = document.getElementById("canvas").getBoundingClientRect();
      return { ratio: devicePixelRatio, width: Math.round(r.width * devicePixelRatio),
               height: Math.round(r.height * devicePixelRatio) };
    });
    if ((shown.width === width && shown.height === height) || Date.now() >= deadline) {
      return shown;
    }
    await new Promise(resolve => setTimeout(resolve, 30));
  }
}

describe(`the page in ${chosenEngine()}`, () => {
  test("is titled view, as the window is, and runs the engine's build, loading only that one", async t => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    assert.equal(await tab.evaluate(() => document.title), "view");
    const { build } = await record(tab);
    t.diagnostic(`${engine()}: ${await tab.evaluate(() => navigator.userAgent)}; build: ${build}`);
    assert.equal(build, browser.engine.build);
    // Every script and module the page fetched, by name, but its service
    // worker's script (which WebKitGTK lists among the page's resources).
    const fetched = await tab.evaluate(() => performance.getEntriesByType("resource")
      .map(entry => new URL(entry.name).pathname.split("/").pop())
      .filter(name => /\.(js|wasm)$/.test(name) && name !== "sw.js").sort());
    assert.deepEqual(fetched, build === "jspi" ? ["view-jspi.js", "view-jspi.wasm"] : ["view.js", "view.wasm"]);
    await tab.close();
  });

  // The grid keeps its aspect ratio at the largest whole scale the window
  // allows, centred on black bars, and follows each resize. (WebKitGTK's
  // window is no narrower than about 450 pixels.)
  const sizes = [
    { width: 800, height: 700, scale: 4, why: "bars on all sides" },
    { width: 616, height: 700, scale: 4, why: "four times across, bars above and below" },
    { width: 616, height: 648, scale: 3, why: "four times would leave no bar for the full-screen control" },
    { width: 900, height: 486, scale: 3, why: "three times, bars left and right" },
    { width: 462, height: 800, scale: 3, why: "three times, bars above and below" },
    { width: 1280, height: 720, scale: 4, why: "a wide screen" },
  ];
  test("scales the title screen nearest-pixel, keeping its aspect ratio, from the first frame and after each resize", async () => {
    const tab = await browser.open("view.html", sizes[0]);
    for (const size of sizes) {
      await tab.resize(size.width, size.height);
      const why = `at ${size.width}x${size.height} (${size.why}): `;
      const box = await settledCanvasBox(tab, 154 * size.scale, 162 * size.scale);
      assert.deepEqual([box.width, box.height], [154 * size.scale, 162 * size.scale], `${why}the canvas's box`);
      await expectScreen(tab, titleScreen(), why);
    }
    await tab.close();
  });

  // At the pixel ratios of today's screens and zoom levels (a Windows
  // laptop at 125 % and 150 %, phones at 2.625 and 3): each of the grid's
  // pixels the same whole number of the screen's pixels, the largest that
  // fits, on black bars, from the first frame and after a resize. (The
  // read fails on a pixel that is not one flat block, so on any smoothing.)
  const ratios = [1, 1.25, 1.5, 2, 2.625, 3];
  const ratioSizes = [
    { width: 800, height: 486, why: "bars left and right" },
    { width: 616, height: 700, why: "bars above and below" },
  ];
  test("is sharp at every pixel ratio, at the largest whole number of the screen's pixels that fits", async t => {
    for (const ratio of ratios) {
      if (!browser.engine.showsRatio(ratio)) {
        t.diagnostic(`${engine()}'s driver shows no pixel ratio of ${ratio}`);
        continue;
      }
      const tab = await browser.open("view.html", { ...ratioSizes[0], ratio });
      for (const size of ratioSizes) {
        await tab.resize(size.width, size.height);
        const why = `at a ratio of ${ratio}, ${size.width}x${size.height} (${size.why}): `;
        const scale = Math.floor(Math.min(size.width * ratio / 154, size.height * ratio / 162));
        const shown = await settledCanvasBox(tab, 154 * scale, 162 * scale);
        assert.equal(shown.ratio, ratio, `${why}devicePixelRatio`);
        assert.deepEqual([shown.width, shown.height], [154 * scale, 162 * scale],
          `${why}the canvas's box in the screen's pixels, at ${scale} to each of the grid's`);
        await expectScreen(tab, titleScreen(), why);
      }
      await tab.close();
    }
  });

  // Each frame the browser shows is sampled from before the page's own
  // script runs: the canvas's pixels and its box, both of the grid's shape.
  // The game, through a resize of the window; and a script that changes
  // the grid's size after a key (the game does so only before its first
  // frame).
  for (const page of ["view.html", "resizing_script.html"]) {
  test(`never shows the grid stretched nor a blank frame, from the first frame on and through a resize (${page})`, async t => {
    if (!browser.engine.beforeLoad) {
      t.skip(`${engine()}'s driver runs no script before the page's own`);
      return;
    }
    const tab = await browser.open(page, { width: 800, height: 700, beforeLoad: () => {
      // From the moment the program has a WebGL context, before which the
      // canvas is the browser's empty 300x150.
      window.frameSamples = [];
      let drawing = false;
      const own = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        drawing ||= this.id === "canvas" && kind.startsWith("webgl");
        return own.call(this, kind, ...rest);
      };
      const sample = () => {
        const canvas = document.getElementById("canvas");
        if (drawing && canvas.width > 1) {
          const box = canvas.getBoundingClientRect();
          window.frameSamples.push([canvas.width, canvas.height, box.width, box.height]);
        }
        requestAnimationFrame(sample);
      };
      requestAnimationFrame(sample);
      // What happens to the canvas, and what it holds when the browser
      // next shows it: a task queued at an event runs once the task of the
      // event, and its microtasks, are done (and, in a frame, after the
      // frame is drawn). Setting the canvas's pixels clears them, so a size
      // last shows the canvas blank.
      window.canvasEvents = [];
      let checking = false;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        checking = false;
        window.canvasEvents.push("shown");
      };
      const log = event => {
        window.canvasEvents.push(event);
        if (!checking) {
          checking = true;
          channel.port2.postMessage(0);
        }
      };
      for (const side of ["width", "height"]) {
        const { get, set } = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, side);
        Object.defineProperty(HTMLCanvasElement.prototype, side, { configurable: true, get, set(value) {
          if (this.id === "canvas") {
            log(`size ${side} ${value}`);
          }
          set.call(this, value);
        } });
      }
      for (const kind of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
        for (const call of ["drawElements", "drawArrays"]) {
          const draw = kind.prototype[call];
          kind.prototype[call] = function (...args) {
            log("draw");
            return draw.apply(this, args);
          };
        }
      }
    } });
    if (page === "view.html") {
      await expectScreen(tab, titleScreen());
      await tab.resize(900, 486);
      await expectScreen(tab, titleScreen(), "after the resize: ");
    } else {
      // Polls the page until it shows `rows` on a grid of that size.
      const shows = async rows => {
        const deadline = Date.now() + 30000;
        let read;
        do {
          read = await readCanvas(tab, rows[0].length, rows.length);
          if (read.faults.length === 0 && read.text === rows.join("\n")) {
            return;
          }
          await new Promise(resolve => setTimeout(resolve, 50));
        } while (Date.now() < deadline);
        assert.fail(`never showed ${JSON.stringify(rows)}: ${JSON.stringify(read)}`);
      };
      await shows(["small".padEnd(21), ...Array(6).fill(" ".repeat(21))]);
      await tab.press("Space");
      await shows(["large".padEnd(30), ...Array(3).fill(" ".repeat(30))]);
    }
    // Every frame from the program's first draw on ends with a draw.
    const events = await tab.evaluate(() => window.canvasEvents);
    let drawn = false, last = "", blank = 0;
    for (const event of events) {
      if (event === "shown") {
        blank += drawn && last.startsWith("size") ? 1 : 0;
      } else {
        drawn ||= event === "draw";
        last = event;
      }
    }
    assert.ok(drawn, "no draw seen");
    assert.equal(blank, 0, `frames shown blank, the canvas sized after their last draw: ${events.join(", ")}`.slice(0, 3000));
    const samples = await tab.evaluate(() => window.frameSamples);
    assert.ok(samples.length > 0, "no frame sampled");
    const gridShapes = page === "view.html" ? [154 / 162] : [170 / 114, 242 / 66];
    for (const [index, [width, height, boxWidth, boxHeight]] of samples.entries()) {
      const shapes = [width / height, boxWidth / boxHeight];
      assert.ok(gridShapes.some(grid => shapes.every(shape => Math.abs(shape - grid) < 0.01)),
        `frame ${index}: ${width}x${height} pixels in a ${boxWidth}x${boxHeight} box, not the grid's shape`);
    }
    await tab.close();
  });
  }

  test("gives keys to the program only while the canvas has the focus", async () => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    await tab.press("Space");
    const board = new Board();
    await expectScreen(tab, board.screen());
    // Away from the canvas: the presses go to the page, not to the game.
    await tab.evaluate(() => document.getElementById("canvas").blur());
    for (let i = 0; i < 3; ++i) {
      await tab.press("d");
    }
    await tab.click("#canvas");
    await tab.press("d");
    board.px = 6;
    await expectScreen(tab, board.screen(), "one press with the focus moves the cursor once: ");
    await tab.close();
  });

  test("keeps Space and the arrow keys from scrolling while they are the program's", async () => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    await tab.evaluate(() => {
      window.prevented = [];
      window.addEventListener("keydown", event => window.prevented.push([event.key, event.defaultPrevented]));
    });
    const keys = ["ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight", "PageDown", "a"];
    for (const key of keys) {
      await tab.press(key);
    }
    await tab.press("Space");  // last: it leaves the title screen
    const prevented = new Map(await tab.evaluate(() => window.prevented));
    for (const key of [...keys.slice(0, -1), " "]) {
      assert.equal(prevented.get(key), true, `${key} would scroll the page`);
    }
    assert.equal(prevented.get("a"), false, "a letter keeps its default");
    assert.deepEqual(await tab.evaluate(() => [scrollX, scrollY]), [0, 0]);
    await tab.close();
  });

  test("shows no keys on screen where there is a mouse", async () => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    assert.equal(await visible(tab, "#keys"), false);
    await tab.close();
  });

  test("draws nothing more once its screen is shown, nor while hidden, and draws again once shown", async t => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    // Every draw call of the canvas's WebGL context, counted from here on.
    await tab.evaluate(() => {
      window.draws = 0;
      for (const kind of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
        for (const call of ["drawElements", "drawArrays"]) {
          const own = kind.prototype[call];
          kind.prototype[call] = function (...args) {
            window.draws += 1;
            return own.apply(this, args);
          };
        }
      }
    });
    const drawsOver = async milliseconds => {
      const before = await tab.evaluate(() => window.draws);
      await new Promise(resolve => setTimeout(resolve, milliseconds));
      return (await tab.evaluate(() => window.draws)) - before;
    };
    // The frames owed for the page's start, then none while nothing changes.
    await drawsOver(300);
    assert.equal(await drawsOver(500), 0, "draw calls while the title screen waits, shown");
    const how = await tab.hide();
    t.diagnostic(`hidden by ${how}`);
    assert.equal(await tab.evaluate(() => document.visibilityState), "hidden");
    assert.equal(await drawsOver(1500), 0, "draw calls while hidden");
    await tab.show();
    assert.equal(await tab.evaluate(() => document.visibilityState), "visible");
    await expectScreen(tab, titleScreen(), "shown again: ");
    await tab.press("Space");
    await expectScreen(tab, new Board().screen(), "the game goes on after being hidden: ");
    await tab.close();
  });

  test("says in a player's words that the browser cannot draw it without WebGL", async t => {
    if (!browser.engine.beforeLoad) {
      t.skip(`${engine()}'s driver runs no script before the page's own`);
      return;
    }
    const tab = await browser.open("view.html", { beforeLoad: () => {
      HTMLCanvasElement.prototype.getContext = function () { return null; };
    } });
    assert.equal(await waitForEnd(tab), "1");
    const shown = await statusLine(tab);
    assert.match(shown, /^This browser cannot draw view: it has no WebGL .* \u2014 error: SdlError \u2014 view has ended with status 1\./);
    await tab.close();
  });
});

// The rows as a screen reader gets them: the page's text of the grid, and
// what it says after each key.
const mirrorRows = tab => tab.evaluate(() =>
  [...document.getElementById("screen").children].map(row => row.textContent).join("\n"));
const spokenRows = tab => tab.evaluate(() =>
  [...document.getElementById("spoken").children].map(row => row.textContent).join("\n"));
// The rows of `after` that differ from `before` and are not blank, as said.
const changedRows = (before, after) => {
  const old = before.split("\n");
  return after.split("\n").filter((row, y) => row !== old[y] && row.trim() !== "").map(row => row.trimEnd()).join("\n");
};
async function waitForText(read, wanted, why) {
  const deadline = Date.now() + 30000;
  let text;
  // `wanted` is the text, or a list of the texts that will do.
  while (Array.isArray(wanted) ? !wanted.includes(text = await read()) : (text = await read()) !== wanted) {
    assert.ok(Date.now() < deadline, `${why}: never ${JSON.stringify(wanted)}, last ${JSON.stringify(text)}`);
    await new Promise(resolve => setTimeout(resolve, 50));
  }
  return text;
}

describe("the text for screen readers", () => {
  test("holds the rows shown, says the rows each key changes, and takes the keys as the canvas does", async () => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    await waitForText(() => mirrorRows(tab), titleScreen(), "the title's rows");
    assert.equal(await spokenRows(tab), "", "nothing said before a key");
    // (Each screen read finds every pixel beside the canvas black: the
    // text is not shown, nor is it when it has the focus.)
    await tab.press("Space");
    const board = new Board();
    await expectScreen(tab, board.screen());
    await waitForText(() => spokenRows(tab), changedRows(titleScreen(), board.screen()), "after Space");
    assert.match(await spokenRows(tab), /\[\.\]/, "the cursor's brackets");
    // A key on the rows reaches the program.
    await tab.evaluate(() => document.getElementById("screen").focus());
    await tab.press("d");
    const moved = board.clone();
    moved.px = 6;
    await expectScreen(tab, moved.screen(), "a key on the rows: ");
    await waitForText(() => mirrorRows(tab), moved.screen(), "the rows after d");
    await waitForText(() => spokenRows(tab), changedRows(board.screen(), moved.screen()), "after d");
    // A dig: the dug cell's row (and, on a mine, the message).
    await tab.press("Space");
    const safe = moved.clone(), lost = moved.clone();
    safe.cells[4][5] = " ";
    lost.cells[4][5] = "*";
    lost.lost = true;
    await waitForText(() => spokenRows(tab), [changedRows(moved.screen(), safe.screen()), changedRows(moved.screen(), lost.screen())], "after a dig");
    await tab.close();
  });

  test("is in the accessibility tree: the title's rows, then a live region with the rows each key changes", async t => {
    if (!browser.engine.accessibility) {
      t.skip(`${engine()}'s driver shows no accessibility tree`);
      return;
    }
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    const shownRows = async () => (await tab.accessibleText("#screen")).text;
    const title = titleScreen().split("\n").filter(row => row.trim() !== "");
    const deadline = Date.now() + 30000;
    let tree;
    while (!title.every(row => (tree ?? "").split("\n").some(line => line.trim() === row.trim()))) {
      assert.ok(Date.now() < deadline, `the title's rows are not in the tree: ${JSON.stringify(tree)}`);
      tree = await shownRows();
    }
    assert.equal((await tab.accessibleText("#spoken")).live, "polite");
    await tab.press("Space");
    const board = new Board();
    const said = async () => (await tab.accessibleText("#spoken")).text;
    // (The text the tree gave, checked once: a second read of the tree can
    // come while Chromium works the tree out again, and find it empty.)
    const afterSpace = await waitForText(said, changedRows(titleScreen(), board.screen()), "the live region after Space");
    assert.match(afterSpace, /\[\.\]/, "the cursor's brackets");
    await tab.press("Space");
    const safe = board.clone(), lost = board.clone();
    safe.cells[4][4] = " ";
    lost.cells[4][4] = "*";
    lost.lost = true;
    await waitForText(said, [changedRows(board.screen(), safe.screen()), changedRows(board.screen(), lost.screen())], "the live region after a dig");
    await tab.close();
  });
});

describe("the program's end", () => {
  // Escape ends the program from the title and from the board alike.
  const escapes = [
    { where: "the title screen", before: [] },
    { where: "the board", before: ["Space", "d", "s"] },
  ];
  for (const { where, before: keys } of escapes) {
    test(`Escape on ${where} ends it cleanly, and the page says so and offers a new start`, async () => {
      const tab = await browser.open("view.html");
      await expectScreen(tab, titleScreen());
      for (const key of keys) {
        await tab.press(key);
      }
      assert.equal(await ended(tab), undefined, "still running before Escape");
      await tab.press("Escape");
      assert.equal(await waitForEnd(tab), "0");
      assert.match(await statusLine(tab), /view has ended\./);
      assert.equal(await visible(tab, "#canvas"), false, "no frozen last frame");
      assert.deepEqual((await record(tab)).errorLines, []);
      assert.deepEqual(tab.dialogs, []);
      // Starting again gives a fresh program.
      await clickToLoad(tab, "#again");
      await expectScreen(tab, titleScreen(), "after Start again: ");
      await tab.close();
    });
  }

  test("a game dug until a mine ends cleanly after the losing screen", async () => {
    const tab = await browser.open("view.html");
    await playToTheEnd(tab, keyboard(tab));
    assert.deepEqual((await record(tab)).errorLines, []);
    assert.deepEqual(tab.dialogs, []);
    await tab.close();
  });

  test("a failing script shows the Runtime Error box, the error line and the status", async () => {
    const tab = await browser.open("failing_script.html");
    assert.equal(await waitForEnd(tab), "1");
    assert.equal(tab.dialogs.length, 1, "one box");
    assert.match(tab.dialogs[0], /^Runtime Error\n\n.*shown for real$/);
    const { errorLines } = await record(tab);
    assert.deepEqual(errorLines, ["error: LuaRuntime"]);
    const shown = await statusLine(tab);
    assert.match(shown, /error: LuaRuntime/);
    assert.match(shown, /ended with status 1/);
    await tab.close();
  });

  test("an error thrown past the runtime stops the program and the page says so", async () => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    // Thrown by the page's own script, as the program's would be.
    await tab.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "setTimeout(() => { throw new Error('trapped'); });";
      document.body.append(script);
    });
    assert.equal(await waitForEnd(tab), "abort");
    assert.match(await statusLine(tab), /view has stopped: .*trapped/);
    assert.equal(await visible(tab, "#canvas"), false);
    await tab.close();
  });
});

// A phone, held upright and on its side: touch its only pointer.
const phones = [
  { width: 390, height: 844, orientation: "portrait", side: "below" },
  { width: 844, height: 390, orientation: "landscape", side: "beside" },
];
const keyNames = ["Space", "W", "A", "S", "D", "Escape"];

describe("the keys on a touch screen", () => {
  const touchless = () => browser.engine.touch ? "" : `${engine()}'s driver emulates no touch screen`;

  for (const phone of phones) {
    test(`in ${phone.orientation}: the game's keys sit ${phone.side} the grid, named as keys are, and a game is played to its end by taps alone`, async t => {
      if (touchless()) {
        t.skip(touchless());
        return;
      }
      const tab = await browser.open("view.html", { width: phone.width, height: phone.height, touch: true });
      await expectScreen(tab, titleScreen());
      const layout = await tab.evaluate(() => {
        const rect = e => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
        return {
          canvas: rect(document.getElementById("canvas")),
          buttons: [...document.querySelectorAll("#keys button[data-key]")].map(b => ({
            // The accessible name of a button with no label is its text.
            name: b.getAttribute("aria-label") ?? b.textContent.trim(), tag: b.tagName, ...rect(b) })),
          viewport: [innerWidth, innerHeight, document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        };
      });
      assert.deepEqual(layout.buttons.map(b => b.name).sort(), [...keyNames].sort());
      const { canvas } = layout;
      for (const b of layout.buttons) {
        assert.equal(b.tag, "BUTTON");
        const overlaps = b.left < canvas.right && b.right > canvas.left && b.top < canvas.bottom && b.bottom > canvas.top;
        assert.equal(overlaps, false, `${b.name} covers the grid`);
        assert.ok(phone.side === "below" ? b.top >= canvas.bottom : b.left >= canvas.right, `${b.name} is not ${phone.side} the grid`);
        assert.ok(b.right <= phone.width && b.bottom <= phone.height, `${b.name} is off the screen`);
      }
      assert.deepEqual(layout.viewport, [phone.width, phone.height, phone.width, phone.height], "nothing to scroll to");
      await playToTheEnd(tab, key => tab.tap(`#keys button[data-key="${key}"]`));
      assert.deepEqual(await tab.evaluate(() => [scrollX, scrollY, visualViewport.scale]), [0, 0, 1], "scrolled or zoomed");
      await tab.close();
    });
  }

  // The first phone's tab on its title screen, each key-down of the canvas
  // recorded in window.keyDowns: its code, or with `whole` its key, code,
  // keyCode, which and location; null where the driver emulates no touch
  // screen (the test is skipped).
  async function phoneRecordingKeys(t, whole = false) {
    if (touchless()) {
      t.skip(touchless());
      return null;
    }
    const tab = await browser.open("view.html", { ...phones[0], touch: true });
    await expectScreen(tab, titleScreen());
    await tab.evaluate(whole => {
      window.keyDowns = [];
      document.getElementById("canvas").addEventListener("keydown", e => window.keyDowns.push(
        whole ? [e.key, e.code, e.keyCode, e.which, e.location] : e.code));
    }, whole);
    return tab;
  }

  test("each key on screen sends the key-down the keyboard sends, and Escape ends the program", async t => {
    const tab = await phoneRecordingKeys(t, true);
    if (!tab) {
      return;
    }
    const pairs = [["Space", "Space"], ["W", "w"], ["A", "a"], ["S", "s"], ["D", "d"]];
    for (const [button, key] of pairs) {
      await tab.press(key);
      await tab.tap(`#keys button[data-key="${button}"]`);
    }
    const downs = await tab.evaluate(() => window.keyDowns);
    assert.equal(downs.length, 2 * pairs.length);
    for (let i = 0; i < pairs.length; ++i) {
      assert.deepEqual(downs[2 * i + 1], downs[2 * i], `${pairs[i][0]}: the tap's key-down against the keyboard's`);
    }
    assert.equal(await tab.evaluate(() => document.activeElement.id), "canvas", "the focus stays on the canvas");
    await tab.tap('#keys button[data-key="Escape"]');
    assert.equal(await waitForEnd(tab), "0");
    await tab.close();
  });

  test("a touch sends its key only when lifted on that key: one that slides off sends nothing", async t => {
    const tab = await phoneRecordingKeys(t);
    if (!tab) {
      return;
    }
    const boxes = await tab.evaluate(() => Object.fromEntries([...document.querySelectorAll("#keys button[data-key]")]
      .map(b => { const r = b.getBoundingClientRect(); return [b.dataset.key, { x: r.left, y: r.top, width: r.width, height: r.height }]; })));
    const canvas = await canvasBox(tab);
    const inside = ({ x, y, width, height }) => [x + width * 0.8, y + height * 0.6];
    const centre = ({ x, y, width, height }) => [x + width / 2, y + height / 2];
    // Off every key, onto the grid, onto another key; then within the key.
    await tab.slide('#keys button[data-key="Space"]', canvas.left + canvas.width / 2, canvas.top + canvas.height / 2);
    await tab.slide('#keys button[data-key="A"]', ...centre(boxes.D));
    await tab.slide('#keys button[data-key="S"]', ...inside(boxes.S));
    // What the slides sent has reached the canvas once a tap's key has.
    await tab.tap('#keys button[data-key="W"]');
    assert.deepEqual(await tab.evaluate(() => window.keyDowns), ["KeyS", "KeyW"]);
    await expectScreen(tab, titleScreen(), "the slides off Space sent no key: ");
    await tab.close();
  });
});

// A pad handed to the page as the Gamepad API gives one, with the "standard"
// mapping: navigator.getGamepads gives it (counting its reads in
// window.padReads), and gamepadconnected comes as the browser sends it on a
// pad's first press. window.testPad is the pad, to press and push.
const plugInPad = tab => tab.evaluate(() => {
  const pad = { index: 0, id: "a test pad", connected: true, mapping: "standard", timestamp: 0, axes: [0, 0, 0, 0],
                buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
  window.testPad = pad;
  window.padReads = 0;
  Object.defineProperty(navigator, "getGamepads", { configurable: true,
    value: () => { window.padReads += 1; return [pad, null, null, null]; } });
  const connected = new Event("gamepadconnected");
  Object.defineProperty(connected, "gamepad", { value: pad });
  dispatchEvent(connected);
});

const pullOutPad = tab => tab.evaluate(() => {
  window.testPad.connected = false;
  Object.defineProperty(navigator, "getGamepads", { configurable: true, value: () => [null, null, null, null] });
  const gone = new Event("gamepaddisconnected");
  Object.defineProperty(gone, "gamepad", { value: window.testPad });
  dispatchEvent(gone);
});

// Sets a button (0 to 1) or an axis (-1 to 1) of the pad, then waits until
// the page has read the pad since.
async function setPad(tab, { button, axis, value }) {
  await tab.evaluate((button, axis, value) => {
    if (button !== null) {
      window.testPad.buttons[button] = { pressed: value >= 0.5, touched: value > 0, value };
    } else {
      window.testPad.axes[axis] = value;
    }
    window.readsBefore = window.padReads;
  }, button ?? null, axis ?? null, value);
  await waitFor(tab, () => window.padReads > window.readsBefore, "the page never read the pad");
}

// The standard mapping's buttons for the game's keys.
const padButton = { Space: 0, Start: 9, Escape: 8, W: 12, S: 13, A: 14, D: 15 };
const padPress = async (tab, key) => {
  await setPad(tab, { button: padButton[key], value: 1 });
  await setPad(tab, { button: padButton[key], value: 0 });
};

describe("a pad", () => {
  test("plays as the keys do: Start begins, the D-pad and the left stick move the cursor, the south button digs, Back ends", async () => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    await plugInPad(tab);
    await padPress(tab, "Start");
    const board = new Board();
    await expectScreen(tab, board.screen(), "Start on the title: ");
    for (const [key, dx, dy] of [["D", 1, 0], ["S", 0, 1], ["A", -1, 0], ["A", -1, 0], ["W", 0, -1]]) {
      await padPress(tab, key);
      board.px += dx;
      board.py += dy;
      await expectScreen(tab, board.screen(), `the D-pad's ${key}: `);
    }
    // The stick held right across frames, wavering between a quarter and
    // half way: one step. Back under a quarter, and down: one more.
    for (const value of [1, 0.3, 0.7, 0.1]) {
      await setPad(tab, { axis: 0, value });
    }
    board.px += 1;
    await expectScreen(tab, board.screen(), "the stick held right: ");
    for (const value of [0.6, 0]) {
      await setPad(tab, { axis: 1, value });
    }
    board.py += 1;
    await expectScreen(tab, board.screen(), "the stick down: ");
    // The first dig is always safe.
    await padPress(tab, "Space");
    board.cells[board.py - 1][board.px - 1] = " ";
    await expectScreen(tab, board.screen(), "the south button: ");
    // Held: the program ends on the press, and reads the pad no more.
    await setPad(tab, { button: padButton.Escape, value: 1 });
    assert.equal(await waitForEnd(tab), "0");
    assert.deepEqual((await record(tab)).errorLines, []);
    await tab.close();
  });

  test("on a touch screen the keys step aside while a pad is in use, the grid taking their room, and come back after", async t => {
    if (!browser.engine.touch) {
      t.skip(`${engine()}'s driver emulates no touch screen`);
      return;
    }
    const tab = await browser.open("view.html", { ...phones[0], touch: true });
    await expectScreen(tab, titleScreen());
    const withKeys = await canvasBox(tab);
    const control = () => tab.evaluate(() => {
      const button = document.getElementById("fullscreen");
      const r = button.getBoundingClientRect();
      return { shown: !button.hidden && r.width > 0, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    const controlShown = (await control()).shown;
    await plugInPad(tab);
    assert.equal(await visible(tab, "#keys"), false, "the keys on screen stayed");
    // Upright, the phone's width bounds the grid: it keeps its size, and is
    // centred on the whole screen.
    const withPad = await canvasBox(tab);
    const page = await tab.evaluate(() => [innerWidth, innerHeight]);
    assert.ok(withPad.width >= withKeys.width && withPad.height >= withKeys.height,
      `the grid shrank: ${JSON.stringify(withKeys)} then ${JSON.stringify(withPad)}`);
    assert.ok(Math.abs(withPad.left + withPad.width / 2 - page[0] / 2) <= 1 &&
              Math.abs(withPad.top + withPad.height / 2 - page[1] / 2) <= 1,
      `the grid is not centred on the ${page.join("x")} screen: ${JSON.stringify(withPad)}`);
    const moved = await control();
    assert.equal(moved.shown, controlShown, "the full-screen control came or went with the keys");
    if (moved.shown) {
      const overlaps = moved.left < withPad.left + withPad.width && moved.right > withPad.left &&
        moved.top < withPad.top + withPad.height && moved.bottom > withPad.top;
      assert.equal(overlaps, false, "the full-screen control covers the grid");
    }
    await padPress(tab, "Start");
    await expectScreen(tab, new Board().screen(), "Start, with the grid grown: ");
    await pullOutPad(tab);
    assert.equal(await visible(tab, "#keys"), true, "the keys on screen did not come back");
    assert.deepEqual(await canvasBox(tab), withKeys);
    await tab.tap('#keys button[data-key="Escape"]');
    assert.equal(await waitForEnd(tab), "0");
    await tab.close();
  });
});

describe("full screen", () => {
  test("the control takes the page to full screen, the grid fitted to it, and back", async t => {
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    assert.ok(await visible(tab, "#fullscreen"), "a full-screen control");
    await tab.click("#fullscreen");
    const deadline = Date.now() + 10000;
    while (!(await tab.evaluate(() => Boolean(document.fullscreenElement ?? document.webkitFullscreenElement)))) {
      assert.ok(Date.now() < deadline, "the page never went full screen");
      await new Promise(resolve => setTimeout(resolve, 50));
    }
    const size = await tab.evaluate(() => [innerWidth, innerHeight, screen.width, screen.height]);
    t.diagnostic(`full screen: ${size[0]}x${size[1]} of a ${size[2]}x${size[3]} screen`);
    await expectScreen(tab, titleScreen(), "in full screen: ");
    await tab.press("Space");
    await expectScreen(tab, new Board().screen(), "keys in full screen: ");
    assert.equal(await tab.evaluate(() => document.getElementById("fullscreen").textContent), "Leave full screen");
    await tab.click("#fullscreen");
    while (await tab.evaluate(() => Boolean(document.fullscreenElement ?? document.webkitFullscreenElement))) {
      assert.ok(Date.now() < deadline + 10000, "the page never left full screen");
      await new Promise(resolve => setTimeout(resolve, 50));
    }
    await expectScreen(tab, new Board().screen(), "after full screen: ");
    await tab.close();
  });

  test("a browser that refuses to leave full screen leaves the game running", async () => {
    // exitFullscreen() rejects when the document is no longer in full
    // screen by the time it runs (the user pressed Escape meanwhile), or is
    // not allowed to leave it: the control's press must not end the page.
    const tab = await browser.open("view.html");
    await expectScreen(tab, titleScreen());
    await tab.evaluate(() => {
      for (const name of ["fullscreenElement", "webkitFullscreenElement"]) {
        Object.defineProperty(document, name, { get: () => document.documentElement, configurable: true });
      }
      document.exitFullscreen = () => Promise.reject(new TypeError("not in full screen"));
      window.exitAsked = 0;
      const exit = document.exitFullscreen;
      document.exitFullscreen = () => { window.exitAsked += 1; return exit(); };
    });
    await tab.click("#fullscreen");
    assert.equal(await tab.evaluate(() => window.exitAsked), 1, "the control asked to leave full screen");
    // A key the program takes after the refusal, and its screen drawn.
    await tab.press("Space");
    await expectScreen(tab, new Board().screen(), "after the refusal: ");
    assert.equal(await ended(tab), undefined, `the page ended: ${await statusLine(tab)}`);
    await tab.close();
  });

  test("on a touch screen, a tap on the control among the keys sends no key, and the game plays on", async t => {
    if (!browser.engine.touch) {
      t.skip(`${engine()}'s driver emulates no touch screen`);
      return;
    }
    const tab = await browser.open("view.html", { ...phones[0], touch: true });
    await expectScreen(tab, titleScreen());
    assert.equal(await tab.evaluate(() => document.getElementById("fullscreen").parentElement.id), "keys");
    await tab.evaluate(() => {
      window.keyDowns = 0;
      document.getElementById("canvas").addEventListener("keydown", () => { window.keyDowns += 1; });
    });
    await tab.tap("#fullscreen");
    await waitFor(tab, () => Boolean(document.fullscreenElement), "the page never went full screen");
    assert.equal(await tab.evaluate(() => window.keyDowns), 0, "key-downs from the full-screen control");
    assert.equal(await ended(tab), undefined, await statusLine(tab));
    const board = new Board();
    await tab.tap('#keys button[data-key="Space"]');
    await expectScreen(tab, board.screen(), "in full screen, by taps: ");
    await tab.tap('#keys button[data-key="D"]');
    board.px += 1;
    await expectScreen(tab, board.screen(), "in full screen, by taps: ");
    await tab.close();
  });
});

describe("installed and offline", () => {
  // The page's service worker active and in control of the page.
  const workerReady = tab => tab.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration?.active?.state === "activated" && Boolean(navigator.serviceWorker.controller);
  });
  const waitForWorker = async (tab, why) => {
    const deadline = Date.now() + 30000;
    while (!(await workerReady(tab))) {
      assert.ok(Date.now() < deadline, why);
      await new Promise(resolve => setTimeout(resolve, 50));
    }
  };

  test("has a manifest to install it by: name, the program's icon at 192 and 512, a start address, standalone", async () => {
    const manifest = JSON.parse(readFileSync(path.join(buildDir, "view.webmanifest"), "utf8"));
    assert.equal(manifest.name, "view");
    assert.equal(manifest.start_url, ".");
    assert.ok(["standalone", "fullscreen"].includes(manifest.display));
    for (const size of [192, 512]) {
      const icon = manifest.icons.find(i => i.sizes === `${size}x${size}`);
      assert.ok(icon, `no ${size} icon`);
      const png = readFileSync(path.join(buildDir, icon.src));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${icon.src}'s size`);
    }
    const tab = await browser.open("view.html");
    assert.equal(await tab.evaluate(() => document.querySelector("link[rel=manifest]").href),
                 `${browser.server.url}/view.webmanifest`);
    await tab.close();
  });

  // The files of a host's folder, as the build makes them.
  const pageFiles = ["view.html", "view.js", "view.wasm", "view-jspi.js", "view-jspi.wasm", "view.webmanifest",
                     "icon-192.png", "icon-512.png", "sw.js"];
  const tool = name => path.resolve(buildDir, "../tools", name);
  // The build tree's page copied into `dir` as `page`, its files dated
  // `age` ms back, as a long-deployed game's are.
  const copyBuild = (dir, page, age) => {
    mkdirSync(dir, { recursive: true });
    for (const name of pageFiles) {
      const copy = path.join(dir, name === "view.html" ? page : name);
      copyFileSync(path.join(buildDir, name), copy);
      utimesSync(copy, new Date(Date.now() - age), new Date(Date.now() - age));
    }
  };
  // A host's next build, made from the build tree's as the build makes one:
  // every file the page runs differs (its title, a mark the page can read in
  // each build's script, a section in each WebAssembly, its icon), then the
  // page is given its builds' hashes and its worker is made, by the build's
  // own tools. The files are dated now.
  const nextBuild = (dir, page) => {
    copyBuild(dir, page, 0);
    const file = name => path.join(dir, name === "view.html" ? page : name);
    writeFileSync(file("view.html"), readFileSync(file("view.html"), "utf8")
      .replace("<title>view</title>", '<title>view</title><meta name="view-build" content="next">'));
    for (const build of ["view", "view-jspi"]) {
      appendFileSync(file(`${build}.js`), '\n;window.viewTestBuild = "next";\n');
      // A custom section named "next", empty: the same program.
      appendFileSync(file(`${build}.wasm`), Buffer.from([0, 5, 4, ..."next"].map(c => typeof c === "string" ? c.charCodeAt(0) : c)));
    }
    appendFileSync(file("icon-192.png"), "next");
    execFileSync("python3", ["-B", tool("finish_page.py"), file("view.html"), file("view.js"), file("view-jspi.js")]);
    execFileSync("python3", ["-B", tool("make_service_worker.py"), path.resolve(buildDir, "../src/app/web/service_worker.js"),
      file("sw.js"), file("view.webmanifest"), file("view.js"), file("view-jspi.js"), file("icon-192.png"), file("view.html")]);
  };
  // What the page shows of its build: the marks in its page and its script.
  const shownBuild = tab => tab.evaluate(() =>
    `page: ${document.querySelector("meta[name=view-build]")?.content ?? "first"}, script: ${window.viewTestBuild ?? "first"}`);
  // The SHA-256 of each file the page's worker keeps, by its address.
  const keptFiles = tab => tab.evaluate(async () => {
    const kept = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      for (const request of await cache.keys()) {
        const bytes = await (await cache.match(request)).arrayBuffer();
        kept[new URL(request.url).pathname + new URL(request.url).search] =
          [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))].map(b => b.toString(16).padStart(2, "0")).join("");
      }
    }
    return kept;
  });
  const sha256 = file => createHash("sha256").update(readFileSync(file)).digest("hex");

  // Each kind of host a game is put on, the name its page is visited by
  // (the zip's index.html, or the build tree's view.html), how the player
  // comes back (a reload, or a new visit to the page's address), and where
  // the page is opened once the server is gone: the page reloaded, or the
  // start address (the folder, where the installed page opens).
  const hosts = [
    { caching: "last-modified", page: "index.html", returns: "visit", offline: "the start address",
      why: "Last-Modified, no Cache-Control, files 30 days old" },
    { caching: "etag", page: "view.html", returns: "reload", offline: "the start address", why: "ETag, no Cache-Control" },
    { caching: "max-age=600", page: "index.html", returns: "reload", offline: "the page",
      why: "Cache-Control: max-age=600, with Last-Modified" },
  ];
  for (const host of hosts) {
    test(`a host's new build (${host.why}) is the one played on the first ${host.returns} after it, whole, and then offline at ${host.offline} (${host.page})`, async t => {
      if (!browser.engine.keepsAcrossTabs) {
        t.skip(`${engine()}'s tabs keep nothing of the tabs before them: no worker to come back to`);
        return;
      }
      if (browser.engine.build !== browser.engine.builds[0]) {
        t.skip("played on the engine's own build alone");
        return;
      }
      const dir = mkdtempSync(path.join(tmpdir(), "view-update-"));
      let server;
      try {
        copyBuild(path.join(dir, "first"), host.page, 30 * 24 * 3600 * 1000);
        nextBuild(path.join(dir, "next"), host.page);
        server = await serve(path.join(dir, "first"), 0, { caching: host.caching });
        let tab = await browser.engine.open(`${server.url}/${host.page}`);
        await expectScreen(tab, titleScreen());
        await waitForWorker(tab, "the first build's worker never took the page");
        assert.equal(await shownBuild(tab), "page: first, script: first");

        server.dir = path.join(dir, "next");
        if (host.returns === "reload") {
          await tab.reload();
        } else {
          await tab.close();
          tab = await browser.engine.open(`${server.url}/${host.page}`);
        }
        await expectScreen(tab, titleScreen(), "the new build: ");
        assert.equal(await shownBuild(tab), "page: next, script: next", `the first ${host.returns} after the host's files changed`);
        const cacheName = readFileSync(path.join(server.dir, "sw.js"), "utf8").match(/"(view-[0-9a-f]+)"/)[1];
        const deadline = Date.now() + 30000;
        while (JSON.stringify(await tab.evaluate(() => caches.keys())) !== JSON.stringify([cacheName])) {
          assert.ok(Date.now() < deadline, `the new build's cache ${cacheName} never replaced the last: ${await tab.evaluate(() => caches.keys())}`);
          await new Promise(resolve => setTimeout(resolve, 50));
        }
        await waitForWorker(tab, "the new build's worker never took the page");
        // What it keeps is the new build's, every byte: the page under both
        // addresses, its icon, and the build the page runs, by its hash.
        const { build } = await record(tab);
        const script = build === "jspi" ? "view-jspi" : "view";
        const hash = readFileSync(path.join(server.dir, host.page), "utf8")
          .match(build === "jspi" ? / data-jspi-hash="([0-9a-f]+)"/ : / data-hash="([0-9a-f]+)"/)[1];
        const next = name => sha256(path.join(server.dir, name));
        assert.deepEqual(await keptFiles(tab), {
          [`/${host.page}`]: next(host.page), "/": next(host.page), "/icon-192.png": next("icon-192.png"),
          [`/${script}.js?v=${hash}`]: next(`${script}.js`), [`/${script}.wasm?v=${hash}`]: next(`${script}.wasm`),
        });

        await server.close();
        if (host.offline === "the page") {
          await tab.reload();
        } else {
          await tab.close();
          tab = await browser.engine.open(`${server.url}/`);
        }
        await expectScreen(tab, titleScreen(), `the new build with the server gone, at ${host.offline}: `);
        assert.equal(await shownBuild(tab), "page: next, script: next", "offline");
        await tab.press("Space");
        await expectScreen(tab, new Board().screen(), "played with the server gone: ");
        await tab.close();
      } finally {
        await server?.close();
        rmSync(dir, { recursive: true, force: true });
      }
    });
  }

  // What a first visit costs: everything the server sends, the worker's
  // fetches with the page's, from a host that gzips and dates its files.
  test("a first visit fetches the engine's build alone, once, within 330 KB gzipped, the worker's fetches included", async t => {
    const host = await serve(buildDir, 0, { caching: "last-modified", gzip: true });
    try {
      const tab = await browser.engine.open(`${host.url}/view.html`);
      await expectScreen(tab, titleScreen());
      const { build } = await record(tab);
      // Once the worker has taken the page, it has kept all it keeps.
      if (await tab.evaluate(() => "serviceWorker" in navigator)) {
        await waitForWorker(tab, "the service worker never took the page");
      } else {
        t.diagnostic(`${engine()} has no service workers here`);
      }
      await tab.close();
      const total = host.sent.reduce((sum, { bytes }) => sum + bytes, 0);
      t.diagnostic(`${engine()}, ${build} build: ${total} B sent: ` +
        host.sent.map(({ name, status, bytes }) => `${name} ${status} ${bytes}`).join(", "));
      const programs = host.sent.map(({ name }) => new URL(name, host.url).pathname.slice(1))
        .filter(name => /\.(js|wasm)$/.test(name) && name !== "sw.js").sort();
      const script = build === "jspi" ? "view-jspi" : "view";
      assert.deepEqual(programs, [`${script}.js`, `${script}.wasm`], "the build's files, each once");
      assert.ok(total <= 330000, `${total} B sent, more than 330 KB`);
    } finally {
      await host.close();
    }
  });

  test("plays on where the host forbids service workers", async t => {
    if (!browser.engine.beforeLoad) {
      t.skip(`${engine()}'s driver runs no script before the page's own`);
      return;
    }
    const tab = await browser.open("view.html", { beforeLoad: () => {
      Object.defineProperty(navigator, "serviceWorker", { get() { throw new DOMException("forbidden", "SecurityError"); } });
    } });
    await expectScreen(tab, titleScreen());
    await tab.press("Space");
    await expectScreen(tab, new Board().screen());
    assert.equal(await ended(tab), undefined);
    await tab.close();
  });
});

describe("the download and game hosts", () => {
  test("a host missing the build the page picks: the page says it stopped, and which file did not load", async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "view-missing-"));
    const missing = browser.engine.build === "jspi" ? "view-jspi.js" : "view.js";
    try {
      for (const name of ["view.html", "view.js", "view.wasm", "view-jspi.js", "view-jspi.wasm"]) {
        if (name !== missing) {
          copyFileSync(path.join(buildDir, name), path.join(dir, name));
        }
      }
      const host = await serve(dir);
      try {
        const tab = await browser.engine.open(`${host.url}/view.html`);
        assert.equal(await waitForEnd(tab), "abort");
        assert.match(await statusLine(tab), new RegExp(`^view has stopped: \\S*/${missing.replace(".", "\\.")}\\?v=[0-9a-f]{16} did not load`));
        await tab.close();
      } finally {
        await host.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("view-web.zip opens at index.html at its root, with the README and the licences, and plays from any static server", async () => {
    const zip = path.join(buildDir, "view-web.zip");
    assert.ok(existsSync(zip), `${zip} is missing (scripts/web package makes it)`);
    const dir = mkdtempSync(path.join(tmpdir(), "view-web-"));
    try {
      execFileSync("unzip", ["-q", zip, "-d", dir]);
      assert.deepEqual(readdirSync(dir).sort(), ["LICENSE", "README.md", "icon-192.png", "icon-512.png", "index.html",
        "licenses", "sw.js", "view-jspi.js", "view-jspi.wasm", "view.js", "view.wasm", "view.webmanifest"]);
      assert.deepEqual(readdirSync(path.join(dir, "licenses")).sort(), ["luau.txt", "sdl.txt"]);
      const unpacked = await serve(dir);
      try {
        const tab = await browser.engine.open(`${unpacked.url}/`);
        await expectScreen(tab, titleScreen(), "served from the unpacked zip: ");
        await tab.close();
      } finally {
        await unpacked.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("inside a host's frame a click gives the game the keys, and they do not scroll the host's page", async () => {
    // A host page as game sites make them: the game in a frame from another
    // origin, more of the page below it to scroll to.
    const dir = mkdtempSync(path.join(tmpdir(), "view-host-"));
    writeFileSync(path.join(dir, "index.html"), `<!doctype html>
      <html><body style="margin:0;background:#000">
      <iframe src="${browser.server.url}/view.html" width="616" height="648" style="border:0;display:block"></iframe>
      <div style="height:3000px"></div></body></html>`);
    const host = await serve(dir);
    try {
      const tab = await browser.engine.open(`${host.url}/`, { width: 800, height: 700 });
      // The frame shows the grid at four times, filling it (a frame has no
      // full-screen control unless its host allows one).
      const inFrame = async () => {
        const clip = await tab.evaluate(() => {
          const r = document.querySelector("iframe").getBoundingClientRect();
          return { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
        });
        return readScreen(await tab.picture(), undefined, undefined, { clip });
      };
      const frameScreen = async (screen, why) => {
        const deadline = Date.now() + 30000;
        let read;
        do {
          read = await inFrame();
          if (read.faults.length === 0 && read.text === screen) {
            return;
          }
          await new Promise(resolve => setTimeout(resolve, 50));
        } while (Date.now() < deadline);
        assert.fail(`${why}the frame never showed\n${frame({ text: screen, faults: [] })}\nit showed\n${frame(read)}`);
      };
      await frameScreen(titleScreen(), "");
      await tab.click("iframe");
      for (const key of ["Space", "ArrowDown", "PageDown", "Space"]) {
        await tab.press(key);
      }
      const board = new Board();
      board.cells[4][4] = " ";  // the second Space digs where the cursor starts
      const dug = board.clone();
      dug.cells[4][4] = "*";
      dug.lost = true;
      const deadline = Date.now() + 30000;
      let read;
      for (;;) {
        read = await inFrame();
        if (read.faults.length === 0 && (read.text === board.screen() || read.text === dug.screen())) {
          break;
        }
        assert.ok(Date.now() < deadline, `the frame never showed the dug board:\n${frame(read)}`);
        await new Promise(resolve => setTimeout(resolve, 50));
      }
      assert.deepEqual(await tab.evaluate(() => [scrollX, scrollY]), [0, 0], "the host's page scrolled");
      await tab.close();
    } finally {
      await host.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
