// What Go to file asks of the workspace: where its files are listed from.

import { point } from "../contributions";
import type { SearchTarget } from "../backend/workspace";

export interface FileScope {
  /** Changes whenever the workspace folder or the project changes. */
  generation: number;
  root?: string;
  targets?: SearchTarget[];
}

/** The workspace's file scope; the one installed last is used. */
export const goToFileScope = point<() => FileScope>("go to file scope");
