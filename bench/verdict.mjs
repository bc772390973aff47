// One result row of a page benchmark: the figure's min, median and p95 over
// its runs, the load average as it was taken, the yardstick measured in the
// same run, and the verdict against the target.
import { loadavg } from "node:os";
import { fmt } from "./timing.mjs";

export const loadAverage = () => loadavg().map((l) => l.toFixed(2)).join(" ");

/** Prints the row; `met` decides "met" or "MISSED". Answers `met`. */
export function report(name, figure, { yardstick, target, met }) {
  console.log(`${name}: ${fmt(figure)}; load ${loadAverage()}; yardstick: ${yardstick}; target ${target}: ${met ? "met" : "MISSED"}`);
  return met;
}
