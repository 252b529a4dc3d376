// view's page in headless Chromium: what a player sees and can do, read from
// the canvas's pixels and the page itself. The build is build-web/ (scripts/web).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  Board, browserSession, buildDir, describe as frame, ended, kBoardSide, open, serve, statusLine,
  titleScreen, waitForEnd, waitForScreen,
} from "./harness.mjs";

const session = browserSession();

// Fails with both screens drawn when the canvas never shows `screen`.
async function expectScreen(page, screen, why = "") {
  const last = {};
  const shown = await waitForScreen(page, [screen], last);
  assert.equal(shown, 0, `${why}the canvas never showed\n${frame({ text: screen, faults: [] })}\nit showed\n` +
    (last.read ? frame(last.read) : "(nothing: the program had ended)"));
}

// Moves the cursor from the board's position to (x, y) with A, D, W and S.
async function moveCursor(page, board, x, y) {
  const keys = "a".repeat(Math.max(0, board.px - x)) + "d".repeat(Math.max(0, x - board.px)) +
    "w".repeat(Math.max(0, board.py - y)) + "s".repeat(Math.max(0, y - board.py));
  for (const key of keys) {
    await page.keyboard.press(key);
  }
  board.px = x;
  board.py = y;
}

describe("the page", () => {
  test("is titled view, as the window is", async () => {
    const { page } = await session.open("view.html");
    await expectScreen(page, titleScreen());
    assert.equal(await page.title(), "view");
    await page.close();
  });

  // The grid keeps its aspect ratio at a whole scale where the canvas allows
  // one, with black bars along the looser side, and follows each resize.
  const sizes = [
    { width: 154, height: 162, why: "the grid's own size" },
    { width: 616, height: 648, why: "four times, no bars" },
    { width: 900, height: 486, why: "three times, bars left and right" },
    { width: 308, height: 600, why: "twice, bars above and below" },
  ];
  test("scales the title screen nearest-pixel, keeping its aspect ratio, and follows resizes", async () => {
    const { page } = await session.open("view.html", sizes[0]);
    for (const size of sizes) {
      await page.setViewportSize({ width: size.width, height: size.height });
      await expectScreen(page, titleScreen(), `at ${size.width}x${size.height} (${size.why}): `);
    }
    await page.close();
  });

  test("gives keys to the program only while the canvas has the focus", async () => {
    const { page } = await session.open("view.html");
    await expectScreen(page, titleScreen());
    await page.keyboard.press("Space");
    const board = new Board();
    await expectScreen(page, board.screen());
    // Away from the canvas: the presses go to the page, not to the game.
    await page.evaluate(() => document.getElementById("canvas").blur());
    for (let i = 0; i < 3; ++i) {
      await page.keyboard.press("d");
    }
    await page.locator("#canvas").click();
    await page.keyboard.press("d");
    board.px = 6;
    await expectScreen(page, board.screen(), "one press with the focus moves the cursor once: ");
    await page.close();
  });

  test("keeps Space and the arrow keys from scrolling while they are the program's", async () => {
    const { page } = await session.open("view.html");
    await expectScreen(page, titleScreen());
    await page.evaluate(() => {
      window.prevented = [];
      window.addEventListener("keydown", event => window.prevented.push([event.key, event.defaultPrevented]));
    });
    const keys = ["ArrowDown", "ArrowUp", "ArrowLeft", "ArrowRight", "PageDown", "a"];
    for (const key of keys) {
      await page.keyboard.press(key);
    }
    await page.keyboard.press("Space");  // last: it leaves the title screen
    const prevented = new Map(await page.evaluate(() => window.prevented));
    for (const key of [...keys.slice(0, -1), " "]) {
      assert.equal(prevented.get(key), true, `${key} would scroll the page`);
    }
    assert.equal(prevented.get("a"), false, "a letter keeps its default");
    await page.close();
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
      const seen = await session.open("view.html");
      const { page } = seen;
      await expectScreen(page, titleScreen());
      for (const key of keys) {
        await page.keyboard.press(key);
      }
      assert.equal(await ended(page), undefined, "still running before Escape");
      await page.keyboard.press("Escape");
      assert.equal(await waitForEnd(page), "0");
      assert.match(await statusLine(page), /view has ended\./);
      assert.equal(await page.locator("#canvas").isVisible(), false, "no frozen last frame");
      assert.deepEqual(seen.console.filter(m => m.type === "error"), []);
      assert.deepEqual(seen.dialogs, []);
      // Starting again gives a fresh program.
      await page.locator("#again").click();
      await expectScreen(page, titleScreen(), "after Start again: ");
      await page.close();
    });
  }

  test("a game dug until a mine ends cleanly after the losing screen", async () => {
    const seen = await session.open("view.html");
    const { page } = seen;
    await expectScreen(page, titleScreen());
    await page.keyboard.press("Space");
    let board = new Board();
    await expectScreen(page, board.screen());
    for (let y = 1; y <= kBoardSide; ++y) {
      for (let i = 0; i < kBoardSide; ++i) {
        const x = y % 2 === 1 ? 1 + i : kBoardSide - i;
        await moveCursor(page, board, x, y);
        await page.keyboard.press("Space");
        const safe = board.clone(), lost = board.clone();
        safe.cells[y - 1][x - 1] = " ";
        lost.cells[y - 1][x - 1] = "*";
        lost.lost = true;
        const last = {};
        const shown = await waitForScreen(page, [safe.screen(), lost.screen()], last);
        assert.notEqual(shown, -1, `digging (${x}, ${y}) should show\n${frame({ text: safe.screen(), faults: [] })}\nor\n` +
          `${frame({ text: lost.screen(), faults: [] })}\nit showed\n${last.read ? frame(last.read) : "(the end)"}`);
        if (shown === 1) {
          assert.equal(await ended(page), undefined, "the losing screen waits for a key");
          await page.keyboard.press("x");
          assert.equal(await waitForEnd(page), "0");
          assert.match(await statusLine(page), /view has ended\./);
          assert.deepEqual(seen.console.filter(m => m.type === "error"), []);
          await page.close();
          return;
        }
        board = safe;
      }
    }
    await page.close();
    assert.fail("no mine among all 81 cells (one deal in 10^10)");
  });

  test("a failing script shows the Runtime Error box, the error line and the status", async () => {
    const seen = await session.open("failing_script.html");
    const { page } = seen;
    assert.equal(await waitForEnd(page), "1");
    assert.equal(seen.dialogs.length, 1, "one box");
    assert.match(seen.dialogs[0], /^Runtime Error\n\n.*shown for real$/);
    assert.deepEqual(seen.console.filter(m => m.type === "error").map(m => m.text), ["error: LuaRuntime"]);
    const shown = await statusLine(page);
    assert.match(shown, /error: LuaRuntime/);
    assert.match(shown, /ended with status 1/);
    assert.deepEqual(seen.errors, [], "no uncaught exception on the page");
    await page.close();
  });

  test("an error thrown past the runtime stops the program and the page says so", async () => {
    const { page } = await session.open("view.html");
    await expectScreen(page, titleScreen());
    await page.evaluate(() => setTimeout(() => { throw new Error("trapped"); }));
    assert.equal(await waitForEnd(page), "abort");
    assert.match(await statusLine(page), /view has stopped: .*trapped/);
    assert.equal(await page.locator("#canvas").isVisible(), false);
    await page.close();
  });
});

describe("the download", () => {
  test("view-web.zip holds the page, the README and the licences, and plays from any static server", async () => {
    const zip = path.join(buildDir, "view-web.zip");
    assert.ok(existsSync(zip), `${zip} is missing (scripts/web package makes it)`);
    const dir = mkdtempSync(path.join(tmpdir(), "view-web-"));
    try {
      execFileSync("unzip", ["-q", zip, "-d", dir]);
      const top = path.join(dir, "view-web");
      assert.deepEqual(readdirSync(top).sort(), ["LICENSE", "README.md", "licenses", "view.html", "view.js", "view.wasm"]);
      assert.deepEqual(readdirSync(path.join(top, "licenses")).sort(), ["luau.txt", "sdl.txt"]);
      const unpacked = await serve(top);
      try {
        const { page } = await open(session.browser, `${unpacked.url}/view.html`);
        await expectScreen(page, titleScreen(), "served from the unpacked zip: ");
        await page.close();
      } finally {
        await unpacked.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
