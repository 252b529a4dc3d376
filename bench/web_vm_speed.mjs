#!/usr/bin/env node
// How fast a script that keeps the Luau VM busy runs in the page built as the
// program's is, in each of its builds (JSPI, and the ASYNCIFY fallback along
// the key wait's frames), and in the same page built with neither, in the
// engine VIEW_WEB_ENGINE names (tests/web/engines.mjs: chromium by default;
// firefox and webkit need an X server: tests/e2e/x11/session starts a private
// one, as scripts/test web does for each engine), the pages served on
// 127.0.0.1:
//   node bench/web_vm_speed.mjs [RUNS] [PAGE...]     (after scripts/test web and
//                                                    VIEW_WEB_BENCHMARKS=1 scripts/web)
//   VIEW_WEB_ENGINE=firefox tests/e2e/x11/session node bench/web_vm_speed.mjs 7
// PAGE is a page's path, run in the build the engine picks; asyncify:PAGE
// runs it with the engine's WebAssembly.Suspending deleted first, so that it
// takes the ASYNCIFY build. The default: build-web/'s (or VIEW_WEB_BUILD's)
// vm_speed.html, asyncify:vm_speed.html and vm_speed_plain.html. The pages
// are loaded in turn, RUNS times each; each load runs the script's rounds
// (bench/web/vm_speed.cpp) and counts its fastest round: the engine first
// runs WebAssembly compiled quickly and replaces it with optimised code when
// its background compiler is done, which a busy machine delays by seconds;
// the fastest round is one after that, and the one the rest of the machine
// disturbed least. Prints each page's median over its loads, the build it
// ran, and how fast each page runs against the last one named (1.0: as fast).
import path from "node:path";
import { buildDir, record, serve, waitForEnd } from "../tests/web/harness.mjs";
import { launchEngine } from "../tests/web/engines.mjs";

const runs = Number(process.argv[2] ?? 5);
const named = process.argv.length > 3
  ? process.argv.slice(3)
  : ["vm_speed.html", "asyncify:vm_speed.html", "vm_speed_plain.html"].map(name =>
      name.replace(/[^:]*$/, file => path.join(buildDir, file)));
const pages = named.map(name => {
  const fallback = name.startsWith("asyncify:");
  return { name, file: path.resolve(fallback ? name.slice("asyncify:".length) : name), fallback, times: [], builds: new Set() };
});
const median = values => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const servers = new Map();
for (const { file } of pages) {
  const dir = path.dirname(file);
  if (!servers.has(dir)) {
    servers.set(dir, await serve(dir));
  }
}
const engine = await launchEngine();
for (let run = 0; run < runs; ++run) {
  for (const page of pages) {
    const url = `${servers.get(path.dirname(page.file)).url}/${path.basename(page.file)}`;
    const tab = await engine.open(url, page.fallback ? { build: "asyncify" } : {});
    const status = await waitForEnd(tab, 120000);
    const { printed, build } = await record(tab);
    await tab.close();
    const rounds = printed
      .map(line => /^vm round (\d+): ([\d.]+) ms/.exec(line))
      .filter(Boolean)
      .map(match => Number(match[2]));
    if (status !== "0" || rounds.length === 0) {
      throw new Error(`${page.name} ended with status ${status} after ${rounds.length} rounds`);
    }
    page.times.push(Math.min(...rounds));
    page.builds.add(build);
  }
}
await engine.close();
for (const server of servers.values()) {
  await server.close();
}

// Against the last page: the medians, and the fastest loads of all.
const last = pages.at(-1).times;
const against = path.basename(pages.at(-1).file);
console.log(`${engine.name}, ${runs} loads of each page in turn:`);
console.log(`| page | build | fastest round, ms: median of ${runs} loads (range) | speed against ${against}, medians | ` +
  `speed against ${against}, fastest loads |`);
console.log("|---|---|---:|---:|---:|");
for (const { name, times, builds } of pages) {
  const shown = name.replace(/[^:]*$/, file => path.relative(process.cwd(), path.resolve(file)));
  console.log(`| ${shown} | ${[...builds].join(", ")} | ${median(times).toFixed(1)} ` +
    `(${Math.min(...times).toFixed(1)}–${Math.max(...times).toFixed(1)}) | ${(median(last) / median(times)).toFixed(3)} | ` +
    `${(Math.min(...last) / Math.min(...times)).toFixed(3)} |`);
}
