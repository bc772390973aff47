// "document-symbol-worker": scans a text for its symbols off the page thread.

import { scan } from "./scan";

interface ScanRequest {
  id: number;
  text: string;
  extension: string;
  ruleJson: string;
}

const scope = self as unknown as { onmessage: ((event: MessageEvent<ScanRequest>) => void) | null; postMessage(message: unknown): void };

scope.onmessage = (event) => {
  const { id, text, extension, ruleJson } = event.data;
  try {
    scope.postMessage({ id, result: scan(text, extension, ruleJson) });
  } catch (error) {
    scope.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
};
