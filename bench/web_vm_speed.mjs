#!/usr/bin/env node
// How fast a script that keeps the Luau VM busy runs in the page built as the
// program's is (ASYNCIFY along the key wait's frames) and in the same page
// built without ASYNCIFY, in headless Chromium, the pages served on 127.0.0.1:
//   node bench/web_vm_speed.mjs [RUNS] [PAGE...]     (after scripts/test web)
// PAGE is a page's path (default: build-web/'s vm_speed.html and
// vm_speed_plain.html, or VIEW_WEB_BUILD's). The pages are loaded in turn,
// RUNS times each; each load runs the script's rounds (bench/web/vm_speed.cpp)
// and counts its fastest round: the browser first runs WebAssembly compiled
// quickly and replaces it with optimised code when its background compiler
// is done, which a busy machine delays by seconds; the fastest round is one
// after that, and the one the rest of the machine disturbed least. Prints each page's median over
// its loads, and how fast each page runs against the last one named (1.0: as
// fast).
import path from "node:path";
import { buildDir, launch, open, serve, waitForEnd } from "../tests/web/harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const pages = process.argv.length > 3
  ? process.argv.slice(3).map(page => path.resolve(page))
  : ["vm_speed.html", "vm_speed_plain.html"].map(name => path.join(buildDir, name));
const median = values => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const servers = new Map();
for (const page of pages) {
  const dir = path.dirname(page);
  if (!servers.has(dir)) {
    servers.set(dir, await serve(dir));
  }
}
const browser = await launch();
const times = new Map(pages.map(page => [page, []]));
for (let run = 0; run < runs; ++run) {
  for (const page of pages) {
    const seen = await open(browser, `${servers.get(path.dirname(page)).url}/${path.basename(page)}`);
    const status = await waitForEnd(seen.page, 120000);
    const rounds = seen.console
      .map(line => /^vm round (\d+): ([\d.]+) ms/.exec(line.text))
      .filter(Boolean)
      .map(match => Number(match[2]));
    await seen.page.close();
    if (status !== "0" || rounds.length === 0) {
      throw new Error(`${page} ended with status ${status} after ${rounds.length} rounds`);
    }
    times.get(page).push(Math.min(...rounds));
  }
}
await browser.close();
for (const server of servers.values()) {
  await server.close();
}

const last = median(times.get(pages.at(-1)));
console.log(`| page | fastest round, ms (median of ${runs} loads) | range | speed against ${path.basename(pages.at(-1))} |`);
console.log("|---|---:|---:|---:|");
for (const page of pages) {
  const values = times.get(page);
  console.log(`| ${path.relative(process.cwd(), page)} | ${median(values).toFixed(1)} | ` +
    `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)} | ${(last / median(values)).toFixed(3)} |`);
}
