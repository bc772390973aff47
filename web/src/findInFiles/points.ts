// What the Find in Files panel offers the features that build on it: the
// replacement area's buttons and what they read from the panel.

import { point } from "../contributions";
import type { ResultMode } from "../backend/workspace";
import type { BackendQuery, TypedQuery } from "./query";
import type { Request, Target } from "./request";

export interface FindInFilesHost {
  typed(): TypedQuery;
  /** The query for a target, markers resolved (the clipboard read when needed). */
  backendQuery(target: "disk" | "editor", replacing: boolean): Promise<BackendQuery>;
  /** The request of the panel's target; throws the sentence that stops it. */
  request(hasQuery: boolean): Request;
  target(): Target;
  /** The Whole word and Match across lines boxes. */
  options(): { wholeWord: boolean; acrossLines: boolean };
  mode(): ResultMode;
  clearResults(): void;
}

/** Buttons under the replacement box; the panel disables them in the modes without matches. */
export const replacementButtons = point<(host: FindInFilesHost) => HTMLButtonElement[]>("find in files replacement buttons");
