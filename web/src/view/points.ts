// Where features join the editor's one completion list.

import type { CompletionSource } from "@codemirror/autocomplete";
import { point } from "../contributions";

/** Completion sources beside the word suggestions; each decides when it answers. */
export const completionSources = point<CompletionSource>("completion sources");
