// "live-preview-worker": renders the live preview off the page thread. It
// keeps what it rendered last, so that the next text of the same page is
// answered with the patches that turn one page into the other.

import { PreviewRenderer, type PreviewKind, type PreviewTheme } from "./live-preview-render";

interface RenderRequest {
  id: number;
  text: string;
  kind: PreviewKind;
  theme: PreviewTheme;
  revision: number;
  fresh: boolean;
}

const scope = self as unknown as { onmessage: ((event: MessageEvent<RenderRequest>) => void) | null; postMessage(message: unknown): void };
const renderer = new PreviewRenderer();

scope.onmessage = (event) => {
  const { id, text, kind, theme, revision, fresh } = event.data;
  try {
    scope.postMessage({ id, result: renderer.render(text, kind, theme, revision, fresh) });
  } catch (error) {
    scope.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
};
