// The product mark, drawn in the theme's colours.

const svgNamespace = "http://www.w3.org/2000/svg";

export function productLogo(className: string, size: number): SVGSVGElement {
  const svg = document.createElementNS(svgNamespace, "svg");
  svg.setAttribute("viewBox", "0 0 64 64");
  svg.setAttribute("width", String(size));
  svg.setAttribute("height", String(size));
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("class", `product-logo ${className}`);
  const shapes: Array<[string, string]> = [
    ["logo-tile", "M14 4h36a10 10 0 0 1 10 10v36a10 10 0 0 1-10 10H14A10 10 0 0 1 4 50V14A10 10 0 0 1 14 4z"],
    ["logo-quill", "M47 13c-13 2-23 12-27 27l-3 11 3 1 4-9c11-2 20-10 23-21-4 3-8 4-11 4 5-3 9-7 11-13z"],
    ["logo-line", "M18 54h28v3H18z"],
  ];
  for (const [part, d] of shapes) {
    const path = document.createElementNS(svgNamespace, "path");
    path.setAttribute("class", part);
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}
