// A one-row text area whose placeholder wraps gets the height of the whole
// placeholder while it is empty, so no line of it is cut off.

/** The height that shows the placeholder whole at the box's present width. */
function placeholderHeight(box: HTMLTextAreaElement): number {
  box.style.minHeight = "0";
  // The placeholder wraps as the same text would; the value is put back before anything is drawn.
  box.value = box.placeholder;
  const borders = box.offsetHeight - box.clientHeight;
  const needed = box.scrollHeight + borders;
  box.value = "";
  return needed;
}

/** Sizes the box for its placeholder now (when it is shown, say). */
export function fitToPlaceholder(box: HTMLTextAreaElement): void {
  if (box.value !== "" || box.clientWidth === 0) {
    box.style.minHeight = "";
    return;
  }
  const focused = document.activeElement === box;
  box.style.minHeight = `${placeholderHeight(box)}px`;
  if (focused) box.setSelectionRange(0, 0);
}

/** Keeps the box tall enough for its placeholder as its width and its emptiness change. */
export function showWholePlaceholder(box: HTMLTextAreaElement): void {
  let width = -1;
  new ResizeObserver(() => {
    if (box.clientWidth === width) return;
    width = box.clientWidth;
    fitToPlaceholder(box);
  }).observe(box);
  box.addEventListener("input", () => fitToPlaceholder(box));
}
