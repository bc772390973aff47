// The panel sits above the editor, so a layout inside it would lay out and
// paint the whole editing area again: clearing the old rows, a result
// arriving, the summary changing. The panel contains its layout instead
// (`contain: strict`) and takes the height of its content, up to its
// largest, from a resize observer. While a search runs it does not shrink,
// so the rows coming and going paint only the panel.

export interface FittedPanel {
  /** Keeps the panel from shrinking until release(). */
  hold(): void;
  /** Lets the panel take its content's height again. */
  release(): void;
}

/** Sizes `section` to `content`, its only child, up to `largest` (a CSS length). */
export function fitToContent(section: HTMLElement, content: HTMLElement, largest: string): FittedPanel {
  let held = false;
  let skipped = false;  // a smaller height waits for release()
  let shown = -1;
  const fit = () => {
    const style = getComputedStyle(section);
    const wanted = content.offsetHeight + parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
    skipped = held && wanted < shown;
    if (wanted === shown || skipped) return;
    shown = wanted;
    section.style.height = `min(${wanted}px, ${largest})`;
  };
  new ResizeObserver(fit).observe(content);
  return {
    hold: () => {
      held = true;
    },
    release: () => {
      held = false;
      if (skipped) fit();
    },
  };
}
