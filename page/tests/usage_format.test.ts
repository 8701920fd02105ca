import assert from "node:assert/strict";
import { test } from "node:test";
import { historyLength, pushSample, readUsage, sparklinePoints, usageText } from "../src/usage/usage_format";

test("the status line shows memory alone first, then CPU and memory", () => {
  const rows: [unknown, string][] = [
    [{ residentBytes: 184 * 1_048_576 }, "184 MB"],
    [{ cpuPercent: 3.4, residentBytes: 184.4 * 1_048_576 }, "CPU 3 % \u00B7 184 MB"],
    [{ cpuPercent: 212.6 }, "CPU 213 %"],
    [{}, ""],
    [null, ""],
    [{ cpuPercent: "5", residentBytes: Number.NaN }, ""],
  ];
  for (const [reply, text] of rows) assert.equal(usageText(readUsage(reply)), text, JSON.stringify(reply));
});

test("the history keeps the last sixty samples and the sparkline ends at the right edge", () => {
  let history: number[] = [];
  for (let i = 0; i < 75; i += 1) history = pushSample(history, i);
  assert.equal(history.length, historyLength);
  assert.equal(history[0], 15);
  assert.equal(sparklinePoints([], 180, 40), "");
  assert.equal(sparklinePoints([0, 50, 100], 180, 40).split(" ").at(-1), "180.0,0.0");
  // Past 100 % the scale grows, so the highest sample still fits.
  assert.equal(sparklinePoints([200, 100], 180, 40), "176.9,0.0 180.0,20.0");
});
