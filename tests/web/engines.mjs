// The browser engines the page is tested in, declared here alone, behind one
// small interface: chromium (Debian's, headless, over CDP), firefox (Debian's
// firefox-esr over WebDriver BiDi, on the suite's X server: headless it has
// no WebGL) and webkit (WebKitGTK's MiniBrowser through WebKitWebDriver,
// classic WebDriver, on the suite's X server). VIEW_WEB_ENGINE picks one;
// the first is the default.
//
//   node engines.mjs --list   the engines VIEW_WEB_ENGINES names (names
//                             apart by spaces; every engine unless set), a
//                             line each: the name, then the page's builds
//                             it runs
//   const engine = await launchEngine(name, build)  engine.name, engine.close()
//                             name: VIEW_WEB_ENGINE's engine unless given
//                             (chosenEngine()); engine.builds: the page's
//                             builds the engine runs, "jspi" where it has
//                             WebAssembly.Suspending, and "asyncify";
//                             engine.build: the one its tabs run unless told,
//                             VIEW_WEB_PAGE_BUILD's, else its first (the
//                             fallback run where the engine has JSPI: its
//                             WebAssembly.Suspending deleted before each
//                             page's own scripts)
//   const tab = await engine.open(url, { width, height, ratio, touch, beforeLoad, build, fresh })
//                             ratio: the screen's pixels to a CSS pixel
//                             (devicePixelRatio), where engine.showsRatio(ratio);
//                             touch: a phone's touch screen, its only pointer
//                             (where engine.touch), at a ratio of 3 unless
//                             told; beforeLoad: a function run in the page
//                             before its own scripts (where engine.beforeLoad);
//                             build: one of engine.builds; fresh: the tab in
//                             a browser context of its own, with nothing the
//                             tabs before it cached, stored or registered
//                             (WebKitGTK's tabs always are: a MiniBrowser each)
//   engine.keepsAcrossTabs    a tab opened after another (not fresh) finds
//                             what the other stored, cached and registered,
//                             its service worker among them: what a player
//                             who comes back to the page finds
//   tab.press(key)            a key down and up: "Space", "Escape", "a", "ArrowDown"...
//   tab.click(selector)       a mouse click at the element's centre
//   tab.tap(selector)         a touch at the element's centre (touch tabs)
//   tab.slide(selector, x, y) a touch from the element's centre, lifted at
//                             (x, y) (touch tabs)
//   tab.resize(width, height) the viewport, in CSS pixels
//   tab.reload()              the page loaded again, waited for
//   tab.picture()             a PNG of the viewport, in the screen's pixels
//   tab.hide(), tab.show()    the page really hidden (behind another tab, or
//                             its window minimised) and shown again; hide()
//                             says how
//   tab.evaluate(fn, ...args) fn run in the page, its JSON-able result
//   tab.accessibleText(selector)  the text of the element's node in the
//                             browser's accessibility tree, each text node's
//                             name on a line, with the node's live property
//                             (where engine.accessibility: Chromium's CDP
//                             Accessibility.getFullAXTree)
//   tab.metrics()             the renderer's counters by name (TaskDuration,
//                             in seconds, JSHeapUsedSize...), where
//                             engine.metrics: Chromium's CDP Performance.getMetrics
//   tab.dialogs               the text of each box the page showed, dismissed
//                             as a player would after reading it
//   tab.close()
// What the program printed, its error lines and its end are recorded by the
// page itself (window.viewRecord), and read through evaluate alike.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

// Each engine: the page's builds it runs, the first its own (Debian's
// Chromium and firefox-esr can suspend WebAssembly, its WebKitGTK cannot),
// and how it is started.
export const engines = {
  chromium: {
    builds: ["jspi", "asyncify"],
    start: async () => puppeteerEngine("chromium", await puppeteer.launch({
      browser: "chrome",
      executablePath: process.env.VIEW_CHROMIUM ?? "/usr/bin/chromium",
      headless: true,
      // WebGL through SwiftShader, on any machine.
      args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-sandbox"],
    })),
  },
  firefox: {
    builds: ["jspi", "asyncify"],
    start: async () => puppeteerEngine("firefox", await puppeteer.launch({
      browser: "firefox",
      executablePath: process.env.VIEW_FIREFOX ?? "/usr/bin/firefox-esr",
      headless: false,
      extraPrefsFirefox: {
        // WebGL through Mesa's llvmpipe on the X server, which Firefox
        // would otherwise refuse as a software renderer.
        "webgl.force-enabled": true,
        "full-screen-api.allow-trusted-requests-only": false,
        "full-screen-api.warning.timeout": 0,
      },
    })),
  },
  webkit: {
    builds: ["asyncify"],
    start: () => webkitEngine(),
  },
};

export const engineNames = Object.keys(engines);

// The engine VIEW_WEB_ENGINE names, else the default.
export const chosenEngine = () => process.env.VIEW_WEB_ENGINE ?? engineNames[0];

function declared(name) {
  if (!Object.hasOwn(engines, name)) {
    throw new Error(`VIEW_WEB_ENGINE=${name}: not one of ${engineNames.join(", ")}`);
  }
  return engines[name];
}

function checkBuild(name, build, where = "") {
  const { builds } = declared(name);
  if (!builds.includes(build)) {
    throw new Error(`${where}${build}: ${name} runs ${builds.map(b => `the ${b} build`).join(" or ")}`);
  }
}

export async function launchEngine(name = chosenEngine(), build = process.env.VIEW_WEB_PAGE_BUILD) {
  const { builds, start } = declared(name);
  build ??= builds[0];
  checkBuild(name, build, process.env.VIEW_WEB_PAGE_BUILD === build ? "VIEW_WEB_PAGE_BUILD=" : "");
  const engine = await start();
  Object.assign(engine, { builds, build });
  return engine;
}

// The keys tab.press() knows, as WebDriver's key values.
const webDriverKeys = {
  Space: "\uE00D", Escape: "\uE00C", Enter: "\uE007", Tab: "\uE004",
  ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015",
  PageUp: "\uE00E", PageDown: "\uE00F", Home: "\uE011", End: "\uE010",
};

// Chromium and Firefox through puppeteer-core.
function puppeteerEngine(name, browser) {
  const engine = {
    name,
    // Only Chromium's protocol emulates a touch screen's media features,
    // shows the accessibility tree and counts the renderer's work.
    touch: name === "chromium",
    accessibility: name === "chromium",
    metrics: name === "chromium",
    beforeLoad: true,
    // The tabs of one browser context share its storage.
    keepsAcrossTabs: true,
    // Chromium's device emulation, and Firefox's through WebDriver BiDi
    // (browsingContext.setViewport's devicePixelRatio): any ratio.
    showsRatio: () => true,
    async open(url, { width = 462, height = 486, ratio, touch = false, beforeLoad, build = engine.build,
                      fresh = false } = {}) {
      checkBuild(name, build);
      const context = fresh ? await browser.createBrowserContext() : browser.defaultBrowserContext();
      const page = await context.newPage();
      const tab = new PuppeteerTab(page, fresh ? context : undefined);
      if (build === "asyncify" && engine.builds.includes("jspi")) {
        await page.evaluateOnNewDocument(() => {
          delete WebAssembly.Suspending;
        });
      }
      if (beforeLoad) {
        await page.evaluateOnNewDocument(beforeLoad);
      }
      page.on("dialog", async dialog => {
        tab.dialogs.push(dialog.message());
        await dialog.dismiss();
      });
      if (touch) {
        // A phone: touch as its only pointer, three device pixels to a CSS pixel.
        const client = await page.createCDPSession();
        await client.send("Emulation.setEmulatedMedia", {
          features: [{ name: "pointer", value: "coarse" }, { name: "any-pointer", value: "coarse" },
                     { name: "hover", value: "none" }, { name: "any-hover", value: "none" }],
        });
      }
      tab.viewport = { width, height, touch, ratio: ratio ?? (touch ? 3 : 1) };
      await page.setViewport(tab.viewportOptions());
      await page.goto(url);
      return tab;
    },
    close: () => browser.close(),
  };
  return engine;
}

// A page, in a browser context of its own where `context` is given.
class PuppeteerTab {
  constructor(page, context) {
    this.page = page;
    this.context = context;
    this.dialogs = [];
  }
  async hide() {
    this.other = await this.page.browserContext().newPage();
    await this.other.bringToFront();
    return "another tab brought to the front";
  }
  async show() {
    await this.page.bringToFront();
    await this.other?.close();
    this.other = undefined;
  }
  press(key) {
    return this.page.keyboard.press(key === "Space" ? " " : key);
  }
  click(selector) {
    return this.page.click(selector);
  }
  reload() {
    return this.page.reload();
  }
  tap(selector) {
    return this.page.tap(selector);
  }
  // A touch that starts at the element's centre and is lifted at (x, y), in
  // CSS pixels of the viewport (touch tabs).
  async slide(selector, x, y) {
    const box = await (await this.page.$(selector)).boundingBox();
    const touch = await this.page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
    await touch.move(x, y);
    await touch.end();
  }
  viewportOptions() {
    const { width, height, touch, ratio } = this.viewport;
    return { width, height, hasTouch: touch, isMobile: touch, deviceScaleFactor: ratio };
  }
  async resize(width, height) {
    Object.assign(this.viewport, { width, height });
    await this.page.setViewport(this.viewportOptions());
  }
  async picture() {
    return Buffer.from(await this.page.screenshot({ type: "png" }));
  }
  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }
  async accessibleText(selector) {
    this.client ??= await this.page.createCDPSession();
    const { root } = await this.client.send("DOM.getDocument", { depth: 0 });
    const { nodeId } = await this.client.send("DOM.querySelector", { nodeId: root.nodeId, selector });
    const { node } = await this.client.send("DOM.describeNode", { nodeId });
    const { nodes } = await this.client.send("Accessibility.getFullAXTree");
    const byId = new Map(nodes.map(n => [n.nodeId, n]));
    const top = nodes.find(n => n.backendDOMNodeId === node.backendNodeId);
    if (!top || top.ignored) {
      return { text: "", live: undefined };
    }
    const names = [];
    const walk = n => {
      if (n.role?.value === "StaticText" && !n.ignored) {
        names.push(n.name?.value ?? "");
        return;
      }
      for (const id of n.childIds ?? []) {
        walk(byId.get(id));
      }
    };
    walk(top);
    const live = top.properties?.find(p => p.name === "live")?.value?.value;
    return { text: names.join("\n"), live };
  }
  metrics() {
    return this.page.metrics();
  }
  async close() {
    await this.other?.close();
    this.other = undefined;
    await (this.context ?? this.page).close();
  }
}

// WebKitGTK: WebKitWebDriver started on a free port of 127.0.0.1, one
// MiniBrowser per tab (a WebDriver session of its own), spoken to in classic
// WebDriver over HTTP.
// WebKitGTK's pixel ratio is GTK's scale, GDK_SCALE, a whole number read
// when MiniBrowser starts (WebDriver has no command for MiniBrowser's zoom,
// and GTK 3 on X11 has no fractional scale): one driver for each ratio, its
// MiniBrowsers started with it.
async function webkitEngine() {
  const drivers = new Map();
  const driverFor = ratio => {
    if (!drivers.has(ratio)) {
      drivers.set(ratio, startWebKitDriver(ratio));
    }
    return drivers.get(ratio);
  };
  const tabs = new Set();
  return {
    name: "webkit",
    touch: false,
    accessibility: false,
    metrics: false,
    beforeLoad: false,
    // Each tab is a MiniBrowser of its own, in automation mode: it keeps
    // nothing of the tabs before it.
    keepsAcrossTabs: false,
    showsRatio: ratio => Number.isInteger(ratio) && ratio >= 1,
    async open(url, { width = 462, height = 486, ratio = 1, touch = false, build = "asyncify" } = {}) {
      checkBuild("webkit", build);
      const driver = await driverFor(ratio);
      const tab = await WebKitTab.start(driver.base, touch);
      tabs.add(tab);
      tab.onClose = () => tabs.delete(tab);
      await tab.resize(width, height);
      await tab.call("POST", "url", { url });
      return tab;
    },
    async close() {
      for (const tab of tabs) {
        await tab.close().catch(() => {});
      }
      for (const driver of drivers.values()) {
        (await driver.catch(() => undefined))?.process.kill();
      }
    },
  };
}

// The port is free when it is chosen, and another program (another
// suite's driver among them) may take it before the driver listens: the
// driver then ends ("Unable to listen"), and the other may well answer on
// the port. So the driver counts as started once the port answers and the
// socket that listens on it is the driver's own; one that ends is started
// again on another port.
async function startWebKitDriver(ratio) {
  let log = "";
  for (let attempt = 1; attempt <= 3; ++attempt) {
    const port = await freePort();
    const driver = spawn(process.env.VIEW_WEBKIT_DRIVER ?? "WebKitWebDriver",
                         [`--port=${port}`, "--host=127.0.0.1"],
                         { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, GDK_SCALE: String(ratio) } });
    driver.stderr.on("data", chunk => { log += chunk; });
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 30000;
    while (driver.exitCode === null && driver.signalCode === null) {
      const answers = await fetch(`${base}/status`).then(() => true, () => false);
      if (answers && listensOn(driver.pid, port)) {
        return { base, process: driver };
      }
      if (Date.now() >= deadline) {
        driver.kill();
        throw new Error(`WebKitWebDriver did not listen on ${base} within 30 s: ${log}`);
      }
      await new Promise(resolve => setTimeout(resolve, 50));
    }
  }
  throw new Error(`WebKitWebDriver did not start: ${log}`);
}

// Whether the process's own socket listens on 127.0.0.1:port (Linux's
// table of TCP sockets, and the process's descriptors).
function listensOn(pid, port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  const listening = new Set(readFileSync("/proc/net/tcp", "utf8").split("\n").slice(1)
    .map(line => line.trim().split(/\s+/))
    .filter(fields => fields[1] === local && fields[3] === "0A")
    .map(fields => `socket:[${fields[9]}]`));
  try {
    return readdirSync(`/proc/${pid}/fd`).some(fd => {
      try {
        return listening.has(readlinkSync(`/proc/${pid}/fd/${fd}`));
      } catch {
        return false;  // closed meanwhile
      }
    });
  } catch {
    return false;  // the process has ended
  }
}

class WebKitTab {
  static async start(base, touch) {
    const created = await webDriver(base, "POST", "/session", {
      capabilities: {
        alwaysMatch: {
          browserName: "MiniBrowser",
          unhandledPromptBehavior: "ignore",
          "webkitgtk:browserOptions": {
            binary: process.env.VIEW_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
            // Automation mode keeps no data from one MiniBrowser to the next.
            args: ["--automation"],
          },
        },
      },
    });
    const tab = new WebKitTab(base, created.sessionId);
    tab.touch = touch;
    return tab;
  }
  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.dialogs = [];
  }
  // A command; a box the page opened is read and dismissed first, then the
  // command is sent again.
  async call(method, command, body) {
    const where = `/session/${this.id}/${command}`;
    for (;;) {
      try {
        return await webDriver(this.base, method, where, body);
      } catch (error) {
        if (error.webDriverError !== "unexpected alert open") {
          throw error;
        }
        this.dialogs.push(await webDriver(this.base, "GET", `/session/${this.id}/alert/text`));
        await webDriver(this.base, "POST", `/session/${this.id}/alert/dismiss`, {});
      }
    }
  }
  async element(selector) {
    const found = await this.call("POST", "element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }
  async press(key) {
    const value = webDriverKeys[key] ?? key;
    await this.call("POST", "actions", {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }],
    });
    await this.call("DELETE", "actions");
  }
  async pointer(selector, pointerType) {
    const element = await this.element(selector);
    await this.call("POST", "actions", {
      actions: [{
        type: "pointer", id: pointerType, parameters: { pointerType },
        actions: [
          { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": element }, x: 0, y: 0 },
          { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 },
        ],
      }],
    });
    await this.call("DELETE", "actions");
  }
  click(selector) {
    return this.pointer(selector, "mouse");
  }
  reload() {
    return this.call("POST", "refresh", {});
  }
  tap(selector) {
    return this.pointer(selector, "touch");
  }
  // The window's outer size is what WebDriver sets, and WebKitWebDriver
  // answers once it has asked GTK for it, before the page has its new
  // viewport: a read of the page's size just after may still give the old
  // one (on a busy machine, now and then), and the window's own size too.
  // So the viewport is taken as the outer size less MiniBrowser's own bars
  // (the same in each of its windows, measured on the tab's first page
  // before anything resizes it), and each resize waits for the page to
  // have the viewport asked for.
  async resize(width, height) {
    this.size = { width, height };
    if (this.bars === undefined) {
      const [outer, inner] = [await this.call("GET", "window/rect"),
                              await this.evaluate(() => [innerWidth, innerHeight])];
      this.bars = { width: outer.width - inner[0], height: outer.height - inner[1] };
    }
    await this.call("POST", "window/rect", { width: width + this.bars.width, height: height + this.bars.height });
    // The page is told of each change of the viewport by a resize event
    // (heard here before the page's own listener, which ends its trusted
    // ones), and the change may have come already. Bound by WebDriver's
    // script timeout (30 s).
    await this.call("POST", "execute/async", {
      script: `const [width, height, done] = arguments;
        const there = () => innerWidth === width && innerHeight === height;
        const check = () => {
          if (there()) {
            removeEventListener("resize", check, true);
            done();
          }
        };
        addEventListener("resize", check, true);
        check();`,
      args: [width, height],
    }).catch(async error => {
      const inner = await this.evaluate(() => [innerWidth, innerHeight]).catch(() => []);
      throw new Error(`the viewport never came to ${width}x${height} (it is ${inner.join("x")}): ${error.message}`);
    });
  }
  async hide() {
    await this.call("POST", "window/minimize", {});
    return "its window minimised";
  }
  async show() {
    await this.call("POST", "window/maximize", {});
    await this.resize(this.size.width, this.size.height);
  }
  async picture() {
    return Buffer.from(await this.call("GET", "screenshot"), "base64");
  }
  evaluate(fn, ...args) {
    return this.call("POST", "execute/sync", { script: `return (${fn}).apply(null, arguments);`, args });
  }
  async close() {
    await webDriver(this.base, "DELETE", `/session/${this.id}`).catch(() => {});
    this.onClose?.();
  }
}

async function webDriver(base, method, where, body) {
  const response = await fetch(base + where, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const { value } = await response.json();
  if (!response.ok) {
    const error = new Error(`WebDriver ${method} ${where}: ${value?.error}: ${value?.message}`);
    error.webDriverError = value?.error;
    throw error;
  }
  return value;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The engines VIEW_WEB_ENGINES names, a line each, for scripts/test.
if (process.argv[1] && realpathSync(process.argv[1]) === realpathSync(fileURLToPath(import.meta.url))) {
  if (process.argv.slice(2).join(" ") !== "--list") {
    console.error("usage: node engines.mjs --list");
    process.exit(2);
  }
  const names = (process.env.VIEW_WEB_ENGINES ?? "").split(/\s+/).filter(Boolean);
  try {
    const lines = (names.length > 0 ? names : engineNames).map(name => [name, ...declared(name).builds].join(" "));
    console.log(lines.join("\n"));
  } catch (error) {
    console.error(error.message.replace(/^VIEW_WEB_ENGINE=/, "VIEW_WEB_ENGINES: "));
    process.exit(1);
  }
}
