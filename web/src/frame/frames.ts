// Waiting for the page's next frame, so long work can be spread over frames.

/** The start of the next animation frame, or a moment later where no frames come (a hidden window). */
export function frameStart(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, 100);
    requestAnimationFrame(() => {
      clearTimeout(fallback);
      resolve();
    });
  });
}
