// A hidden copy of an editor's content element: the same width, font and
// wrapping, so lines laid out in it break where the editor breaks them.

import type { EditorView } from "@codemirror/view";

const copiedStyles = [
  "fontFamily", "fontSize", "fontWeight", "fontStyle", "fontVariantLigatures", "lineHeight", "letterSpacing",
  "wordSpacing", "direction", "whiteSpace", "wordBreak", "overflowWrap", "tabSize",
] as const;

export class ContentCopy {
  private box: HTMLElement | undefined;
  private padding: [string, string] = ["0px", "0px"];

  constructor(private readonly view: EditorView) {}

  /** What the layout of the copy depends on; a change of this text means earlier measures are stale. */
  layoutKey(): string {
    const content = this.view.contentDOM;
    const style = getComputedStyle(content);
    const line = content.querySelector<HTMLElement>(".cm-line");
    const lineStyle = line ? getComputedStyle(line) : undefined;
    return [
      content.getBoundingClientRect().width, style.maxWidth, this.view.defaultLineHeight, this.view.state.tabSize,
      ...copiedStyles.map((name) => style[name]), lineStyle?.paddingLeft, lineStyle?.paddingRight,
    ].join("|");
  }

  /** The copy with the content element's current styles, attached to the editor and empty. */
  prepare(): HTMLElement {
    if (!this.box || !this.box.isConnected) {
      this.box = document.createElement("div");
      this.box.className = "cm-row-measure";
      this.box.setAttribute("aria-hidden", "true");
      this.box.inert = true;
      this.view.dom.append(this.box);
    }
    const content = this.view.contentDOM;
    const style = getComputedStyle(content);
    const box = this.box.style;
    for (const name of copiedStyles) box[name] = style[name];
    box.tabSize = String(this.view.state.tabSize);
    const width = content.getBoundingClientRect().width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    box.width = `${Math.max(1, width)}px`;
    const line = content.querySelector<HTMLElement>(".cm-line");
    const lineStyle = line ? getComputedStyle(line) : undefined;
    this.padding = [lineStyle?.paddingLeft ?? "0px", lineStyle?.paddingRight ?? "0px"];
    this.box.replaceChildren();
    return this.box;
  }

  /** A row holding the text, padded like an editor line (not yet added to the copy). */
  row(text: string): HTMLElement {
    const row = document.createElement("div");
    row.style.paddingLeft = this.padding[0];
    row.style.paddingRight = this.padding[1];
    row.textContent = text;
    return row;
  }

  remove(): void {
    this.box?.remove();
    this.box = undefined;
  }
}
