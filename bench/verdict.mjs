// Verdicts of the page benchmarks. Every row with a target prints one line,
// "<row>: verdict: met (target <= 1.5×, median 1.23×, load …)" or
// "… verdict: MISSED …", which bench/run.sh gathers into its summary.
import { loadavg } from "node:os";
import { fmt } from "./timing.mjs";

export const loadAverage = () => loadavg().map((l) => l.toFixed(2)).join(" ");

/** Prints the row's verdict line; answers `met`. */
export function verdict(row, met, target, measured) {
  console.log(`${row}: verdict: ${met ? "met" : "MISSED"} (target ${target}, ${measured}, load ${loadAverage()})`);
  return met;
}

/**
 * A figure's row: its min, median and p95 over its runs and the yardstick
 * measured in the same run, then its verdict (`met` decides). Answers `met`.
 */
export function report(name, figure, { yardstick, target, met }) {
  console.log(`${name}: ${fmt(figure)}; yardstick: ${yardstick}`);
  const measured = figure.runs ? `median ${figure.median.toFixed(1)} ms, p95 ${figure.p95.toFixed(1)} ms` : "no runs";
  return verdict(name, met, target, measured);
}
