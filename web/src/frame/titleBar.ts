// The custom window title bar, drawn when the window has no native decorations.

import { currentWindow } from "../shell/bridge";
import { byId, el, glyph } from "./dom";
import { runCommand } from "./messageLine";
import { productLogo } from "./logo";

const minimizeGlyph = () => glyph(10, "M0 5.5h10v1H0z");
const maximizeGlyph = () => glyph(10, "M0 0h10v10H0zM1 1v8h8V1z");
const restoreGlyph = () => glyph(10, "M2 0h8v8H8v2H0V2h2zM3 1v1h5v5h1V1zM1 3v6h6V3z");
const closeGlyph = () => glyph(10, "M.7 0 5 4.3 9.3 0l.7.7L5.7 5l4.3 4.3-.7.7L5 5.7.7 10 0 9.3 4.3 5 0 .7z");

const movedIds = ["coding-mode", "plain-text", "theme"] as const;

interface Home {
  parent: Node;
  next: Node | null;
}

export interface TitleBar {
  caption: HTMLElement;
  /** Re-reads the maximised and full-screen states. */
  refresh(): Promise<void>;
}

function captionButton(label: string, className: string, drawing: SVGSVGElement): HTMLButtonElement {
  const b = el("button", { className: `window-button ${className}`, attrs: { type: "button", title: label, "aria-label": label } });
  b.append(drawing);
  return b;
}

export async function setUpTitleBar(app: HTMLElement): Promise<TitleBar | undefined> {
  let decorated: boolean;
  try {
    decorated = await currentWindow.isDecorated();
  } catch {
    // The shell turns the decorations off; without an answer draw the caption, or the window could not be moved.
    decorated = false;
  }
  if (decorated) return undefined;

  const title = el("span", { className: "window-title" });
  const drag = el(
    "div",
    { className: "window-drag" },
    productLogo("window-icon", 64),
    title,
  );
  const minimize = captionButton("Minimize", "window-minimize", minimizeGlyph());
  const maximize = captionButton("Maximize", "window-maximize", maximizeGlyph());
  const close = captionButton("Close", "window-close", closeGlyph());
  const moved = el("div", { className: "caption-tools" });
  const caption = el(
    "header",
    { className: "window-caption", attrs: { "aria-label": "Window title bar" } },
    drag,
    moved,
    minimize,
    maximize,
    close,
  );

  const syncTitle = () => {
    title.textContent = document.title;
  };
  syncTitle();
  const titleElement = document.querySelector("title");
  if (titleElement) new MutationObserver(syncTitle).observe(titleElement, { childList: true, characterData: true, subtree: true });

  // The drag starts with the first movement of a held press, so the window
  // manager does not take the pointer before a second press can arrive.
  let dragPending = false;
  drag.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    dragPending = event.detail === 1;
    if (event.detail === 2) void runCommand(() => currentWindow.toggleMaximize().then(refresh));
  });
  drag.addEventListener("mousemove", (event) => {
    if (!dragPending) return;
    dragPending = false;
    if (event.buttons & 1) void runCommand(() => currentWindow.startDragging());
  });
  drag.addEventListener("mouseup", () => {
    dragPending = false;
  });
  minimize.addEventListener("click", () => void runCommand(() => currentWindow.minimize()));
  maximize.addEventListener("click", () => void runCommand(() => currentWindow.toggleMaximize().then(refresh)));
  close.addEventListener("click", () => void runCommand(() => currentWindow.close()));

  const homes = new Map<string, Home>();
  for (const id of movedIds) {
    const button = byId(id);
    homes.set(id, { parent: button.parentNode!, next: button.nextSibling });
  }
  const moveIn = () => {
    for (const id of movedIds) moved.append(byId(id));
  };
  const moveBack = () => {
    for (const id of movedIds) {
      const home = homes.get(id)!;
      const next = home.next && home.next.parentNode === home.parent ? home.next : null;
      home.parent.insertBefore(byId(id), next);
    }
  };

  const showMaximized = (maximized: boolean) => {
    const label = maximized ? "Restore" : "Maximize";
    maximize.title = label;
    maximize.setAttribute("aria-label", label);
    maximize.replaceChildren(maximized ? restoreGlyph() : maximizeGlyph());
  };

  let fullscreen = false;
  async function refresh(): Promise<void> {
    const [isMaximized, isFullscreen] = await Promise.all([currentWindow.isMaximized(), currentWindow.isFullscreen()]);
    showMaximized(isMaximized);
    if (isFullscreen === fullscreen) return;
    fullscreen = isFullscreen;
    caption.hidden = fullscreen;
    app.classList.toggle("custom-caption", !fullscreen);
    if (fullscreen) moveBack();
    else moveIn();
  }

  app.prepend(caption);
  app.classList.add("custom-caption");
  moveIn();
  window.addEventListener("resize", () => void runCommand(refresh));
  await runCommand(refresh);
  return { caption, refresh };
}
