#!/usr/bin/env node
// The browser build's figures for docs/performance.md, from build-web/ (or
// VIEW_WEB_BUILD) in headless Chromium, started as the tests start it
// (tests/web/engines.mjs), the page served on 127.0.0.1:
//   node bench/web_measure.mjs [RUNS] [DIR...]     (after scripts/test web)
// With DIRs, each is a build tree's page (view.html, view.js, view.wasm, and
// view-jspi.js with view-jspi.wasm where it has them) measured side by side:
// every run loads each build in turn, each load in a tab of a browser
// context of its own (nothing cached from the last), the JSPI one as
// Chromium picks it and the ASYNCIFY one with Chromium's
// WebAssembly.Suspending deleted first.
// - sizes of each build's files, raw and gzipped (level 9), and of all that
//   the page loads with each build (the page, the build's script and module);
// - navigation to the first frame: performance.now() of the page's first
//   WebGL draw call (an init script wraps the context), median of RUNS;
// - while the title screen waits for a key, over 10 s: frames asked for
//   (requestAnimationFrame calls), the renderer's CPU time (Performance
//   metrics TaskDuration) per second, visible, then behind another tab
//   (document hidden: tab.hide());
// - memory: the WebAssembly memory, the JS heap used.
import { gzipSync } from "node:zlib";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { buildDir, record, serve, titleScreen, waitForScreen } from "../tests/web/harness.mjs";
import { launchEngine } from "../tests/web/engines.mjs";

const runs = Number(process.argv[2] ?? 5);
const dirs = process.argv.length > 3 ? process.argv.slice(3).map(dir => path.resolve(dir)) : [buildDir];
const median = values => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const spread = values => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;

// Each tree's builds: { dir, build, files, label }.
const builds = dirs.flatMap(dir => [
  ...(existsSync(path.join(dir, "view-jspi.wasm")) ? [{ build: "jspi", files: ["view-jspi.wasm", "view-jspi.js"] }] : []),
  { build: "asyncify", files: ["view.wasm", "view.js"] },
].map(({ build, files }) => ({ dir, build, files: [...files, "view.html"],
                               label: `${path.relative(process.cwd(), dir)} (${build})` })));
console.log("| build | file | bytes | gzipped |\n|---|---|---|---|");
for (const { dir, files, label } of builds) {
  let total = 0;
  for (const name of files) {
    const bytes = readFileSync(path.join(dir, name));
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    total += gzipped;
    console.log(`| ${label} | ${name} | ${bytes.length} | ${gzipped} |`);
  }
  console.log(`| ${label} | all the page loads | | ${total} |`);
}

// Counts frames asked for and stamps the first draw, from the page's start.
const probe = () => {
  window.viewProbe = { frames: 0, firstDraw: undefined, memory: undefined };
  // The module's memory, whatever its export is named (closure renames them).
  for (const call of ["instantiate", "instantiateStreaming"]) {
    const original = WebAssembly[call];
    WebAssembly[call] = async (...args) => {
      const result = await original.apply(WebAssembly, args);
      const exports = (result.instance ?? result).exports ?? {};
      window.viewProbe.memory ??= Object.values(exports).find(value => value instanceof WebAssembly.Memory);
      return result;
    };
  }
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = callback => {
    window.viewProbe.frames += 1;
    return request(callback);
  };
  for (const kind of [WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
    for (const call of ["drawElements", "drawArrays"]) {
      const original = kind.prototype[call];
      kind.prototype[call] = function (...args) {
        window.viewProbe.firstDraw ??= performance.now();
        return original.apply(this, args);
      };
    }
  }
};

const servers = new Map(await Promise.all(dirs.map(async dir => [dir, await serve(dir)])));
const engine = await launchEngine("chromium");
const figures = builds.map(() => ({ firstDraws: [], idle: { visible: [], hidden: [] } }));
for (let run = 0; run < runs; ++run) {
  for (const [index, { dir, build }] of builds.entries()) {
    const server = servers.get(dir);
    const { firstDraws, idle } = figures[index];
    const tab = await engine.open(`${server.url}/view.html`, { width: 462, height: 486, build, beforeLoad: probe, fresh: true });
    if (await waitForScreen(tab, [titleScreen()]) !== 0) {
      throw new Error("the title screen never showed");
    }
    const ran = (await record(tab)).build;
    if (ran !== null && ran !== build) {
      throw new Error(`${builds[index].label}: the page ran the ${ran} build`);
    }
    firstDraws.push(await tab.evaluate(() => window.viewProbe.firstDraw));
    let hiddenBy;
    const sample = async (state, seconds) => {
      if (state === "hidden") {
        hiddenBy = await tab.hide();
      }
      await new Promise(resolve => setTimeout(resolve, 1000));
      const before = await tab.metrics();
      const framesBefore = await tab.evaluate(() => window.viewProbe.frames);
      const hidden = await tab.evaluate(() => document.hidden);
      await new Promise(resolve => setTimeout(resolve, seconds * 1000));
      const after = await tab.metrics();
      const frames = (await tab.evaluate(() => window.viewProbe.frames)) - framesBefore;
      return {
        hidden,
        framesPerSecond: frames / seconds,
        cpuMsPerSecond: (after.TaskDuration - before.TaskDuration) * 1000 / seconds,
      };
    };
    idle.visible.push(await sample("visible", 10));
    idle.hidden.push(await sample("hidden", 10));
    if (run === 0) {
      const memory = await tab.evaluate(() => ({ wasm: window.viewProbe.memory.buffer.byteLength }));
      const heap = (await tab.metrics()).JSHeapUsedSize;
      console.log(`\n${builds[index].label}: memory: WebAssembly ${memory.wasm} bytes, JS heap used ${Math.round(heap)} bytes; ` +
        `hidden by ${hiddenBy}`);
    }
    await tab.close();
  }
}
for (const [index, { firstDraws, idle }] of figures.entries()) {
  console.log(`\n${builds[index].label}:`);
  console.log(`navigation to first draw: median ${median(firstDraws).toFixed(1)} ms (${spread(firstDraws)}), ${runs} runs`);
  for (const [state, samples] of Object.entries(idle)) {
    console.log(`waiting on the title screen, ${state} (document.hidden ${samples.map(s => s.hidden).join(",")}): ` +
      `${median(samples.map(s => s.framesPerSecond)).toFixed(1)} frames/s (${spread(samples.map(s => s.framesPerSecond))}), ` +
      `renderer CPU ${median(samples.map(s => s.cpuMsPerSecond)).toFixed(1)} ms/s (${spread(samples.map(s => s.cpuMsPerSecond))})`);
  }
}
await engine.close();
for (const server of servers.values()) {
  await server.close();
}
