// The Text toolbox catalogue: every group's entries, groups in menu order.

import { caseEntries } from "./caseGroup";
import { codeEntries, generatorEntries } from "./codeGroup";
import { dataEntries } from "./dataGroup";
import { datesEntries } from "./datesGroup";
import { encodingEntries } from "./encodingGroup";
import type { Entry } from "./entry";
import { linesEntries } from "./linesGroup";
import { markdownEntries } from "./markdownGroup";
import { numbersEntries } from "./numbersGroup";
import { extractEntries, reportsEntries } from "./reportsGroup";
import { whitespaceEntries } from "./whitespaceGroup";

export const catalogue: readonly Entry[] = [
  ...caseEntries,
  ...linesEntries,
  ...whitespaceEntries,
  ...encodingEntries,
  ...numbersEntries,
  ...datesEntries,
  ...dataEntries,
  ...markdownEntries,
  ...reportsEntries,
  ...extractEntries,
  ...codeEntries,
  ...generatorEntries,
];

/** The group names in the order they first occur. */
export function catalogueGroups(entries: readonly Entry[] = catalogue): string[] {
  return [...new Set(entries.map((e) => e.group))];
}
