// The platform file's contract (tests/platform_contract_test.cpp, the cases
// every other build's suite runs) checked against the browser's platform
// file: the GoogleTest program built as a page, run in the engine
// VIEW_WEB_ENGINE names, its report read back from what the page recorded.
import { test } from "node:test";
import assert from "node:assert/strict";
import { record, testBrowser, waitForEnd } from "./harness.mjs";

// Cases that cannot run in a page, and why.
const oneThread = "the page runs on one thread: there is no other thread to keep out, " +
  "and std::thread cannot start one";
const leftOut = new Map([
  ["HeapLock.AHeldLockKeepsAnotherThreadOut", oneThread],
  ["HeapLock.NoUpdateIsLostBetweenTwoThreads", oneThread],
]);

const browser = testBrowser();

// Runs the test page with these command-line arguments: its exit status
// and the lines it printed.
async function runPage(args) {
  const query = args.map(arg => `arg=${encodeURIComponent(arg)}`).join("&");
  const tab = await browser.open(`platform_contract_test.html?${query}`);
  const status = await waitForEnd(tab, 120000);
  const { printed, errorLines, build } = await record(tab);
  await tab.close();
  assert.equal(build, browser.engine.build, "the page's build");
  return { status, lines: printed, report: [...printed, ...errorLines].join("\n") };
}

// The names --gtest_list_tests gives: "Suite." lines, each followed by its
// cases indented.
function listed(lines) {
  const names = [];
  let suite = "";
  for (const line of lines) {
    if (/^\S+\.$/.test(line)) {
      suite = line;
    } else if (/^  \S/.test(line)) {
      names.push(suite + line.trim().split(/\s+/)[0]);
    }
  }
  return names;
}

test("every case of the contract passes in the page, but those a page cannot run", async t => {
  for (const [name, why] of leftOut) {
    t.diagnostic(`left out: ${name}: ${why}`);
  }
  const list = await runPage(["--gtest_list_tests"]);
  assert.equal(list.status, "0", list.report);
  const all = listed(list.lines);
  for (const name of leftOut.keys()) {
    assert.ok(all.includes(name), `${name} is left out but is no longer a case:\n${list.report}`);
  }
  const expected = all.filter(name => !leftOut.has(name)).sort();
  assert.ok(expected.length > 0, `no cases listed:\n${list.report}`);

  const run = await runPage([`--gtest_filter=-${[...leftOut.keys()].join(":")}`]);
  const passed = run.lines.flatMap(line => line.match(/^\[ {7}OK \] (\S+)/)?.[1] ?? []).sort();
  assert.deepEqual(passed, expected, `the cases that passed are not every case run:\n${run.report}`);
  assert.equal(run.status, "0", run.report);
});
