// Small helpers that build the frame's elements.

export interface ElementOptions {
  id?: string;
  className?: string;
  text?: string;
  attrs?: Record<string, string>;
  hidden?: boolean;
}

export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  options: ElementOptions = {},
  ...children: Array<Node | string>
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  if (options.id) element.id = options.id;
  if (options.className) element.className = options.className;
  if (options.text !== undefined) element.textContent = options.text;
  if (options.hidden) element.hidden = true;
  for (const [name, value] of Object.entries(options.attrs ?? {})) element.setAttribute(name, value);
  element.append(...children);
  return element;
}

const svgNamespace = "http://www.w3.org/2000/svg";

/** An SVG glyph drawn from path data in a square of `size` units. */
export function glyph(size: number, ...paths: string[]): SVGSVGElement {
  const svg = document.createElementNS(svgNamespace, "svg");
  svg.setAttribute("viewBox", `0 0 ${size} ${size}`);
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("class", "glyph");
  for (const d of paths) {
    const path = document.createElementNS(svgNamespace, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}

export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`The page has no element ${id}.`);
  return element as T;
}

/** The key of a key event; the web view reports Shift+Tab's key as "Unidentified". */
export function pressedKey(event: KeyboardEvent): string {
  return event.key === "Unidentified" && event.code === "Tab" ? "Tab" : event.key;
}

let formRows = 0;

/** A modal form dialog labelled by its title (id `<titleId>`), with a maker of labelled rows. */
export function formDialog(className: string, titleId: string) {
  const dialog = el("dialog", { className: `shared-dialog ${className}`, attrs: { "aria-labelledby": titleId } });
  // Its owner checks the fields on submit and shows what to mend; the browser's own check would refuse silently.
  const form = el("form", { className: "dialog-form", attrs: { novalidate: "" } });
  const field = (label: string, input: HTMLElement): HTMLDivElement => {
    input.id = `${titleId}-row-${++formRows}`;
    const row = el("div", { className: "dialog-row" }, el("label", { text: label, attrs: { for: input.id } }), input);
    form.append(row);
    return row;
  };
  return { dialog, form, field };
}
