// The compare area joins the page: File › Compare rows, the stepping keys of
// the compare dialog, and the comparison of a changed file with the disk.

import "./compare.css";
import type { Contributions } from "../contributions";
import { commandGroups } from "../commands/pageCommands";
import { menuRows } from "../menus/model";
import { tabQueries } from "../tabs/operations";
import { diskComparison } from "../tabs/points";
import { compareBytesWithAnotherFile } from "./bytes";
import { comparisonOpen, stepDifference } from "./dialog";
import { openFolderCompare } from "./folders";
import { compareWithAnotherFile, compareWithClipboard, compareWithDisk, compareWithLastCommit } from "./sources";

const textActive = () => tabQueries.hasEditableText(tabQueries.active());

export function install(c: Contributions): void {
  c.add(menuRows, {
    menu: "File",
    rows: {
      "Compare with another file…": () => ({ label: "Compare with another file…", enabled: textActive, action: compareWithAnotherFile }),
      "Compare with last commit": () => ({ label: "Compare with last commit", enabled: textActive, action: compareWithLastCommit }),
      "Compare with clipboard": () => ({ label: "Compare with clipboard", enabled: textActive, action: compareWithClipboard }),
      "Compare bytes with another file…": () => ({
        label: "Compare bytes with another file…",
        enabled: () => tabQueries.active() !== null,
        action: compareBytesWithAnotherFile,
      }),
      "Compare folders…": () => ({ label: "Compare folders…", action: () => openFolderCompare() }),
    },
  });
  c.add(commandGroups, {
    name: "File",
    items: () => [
      { label: "Next difference", enabled: comparisonOpen, action: () => stepDifference(true) },
      { label: "Previous difference", enabled: comparisonOpen, action: () => stepDifference(false) },
    ],
  });
  c.add(diskComparison, compareWithDisk);
}
