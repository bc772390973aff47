// Scans through the symbol worker, with the stored rules.

import { settings } from "../settings/store";
import { WorkerClient } from "../workers/workerClient";
import { parseSymbolRules } from "./rules";
import { textLimit, type ScanResult } from "./scan";

// Stored as "brightquill-symbol-rules".
const rulesKey = "symbol-rules";

export interface ScanRequest {
  text: string;
  extension: string;
  ruleJson: string;
}

export function createScanClient(): WorkerClient<ScanRequest, ScanResult> {
  return new WorkerClient<ScanRequest, ScanResult>(
    () => new Worker(new URL("./document-symbol-worker.ts", import.meta.url), { type: "module", name: "document-symbol-worker" }),
    {
      busy: "A document symbol scan is already running.",
      badTimeout: "Invalid document symbol scan timeout.",
      failed: "Document symbol worker failed.",
      unreadable: "Could not read the document symbol worker response.",
      timedOut: "Document symbol scan timed out.",
      canceled: "Document symbol scan canceled.",
    },
  );
}

/** The stored rules' text; stored rules that do not read are replaced by "[]". */
export function symbolRulesText(): string {
  const stored = settings().text(rulesKey) ?? "[]";
  if (typeof parseSymbolRules(stored) === "string") {
    settings().setText(rulesKey, "[]");
    return "[]";
  }
  return stored;
}

/** One scan of a text with the current rules, on a client of its own. */
export async function scanDocument(text: string, extension: string, signal?: AbortSignal): Promise<ScanResult> {
  const client = createScanClient();
  try {
    return await client.run({ text: text.slice(0, textLimit + 1), extension, ruleJson: symbolRulesText() }, signal);
  } finally {
    client.terminate();
  }
}

/** The rule key of a file name: the part after its last dot, lower-cased; none without a dot. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot + 1).toLowerCase();
}
