// A gutter marker: one element with a class and the text of its tooltip and label.

import { GutterMarker } from "@codemirror/view";

export class TitledMarker extends GutterMarker {
  constructor(
    readonly className: string,
    readonly text: string,
  ) {
    super();
  }
  override eq(other: GutterMarker): boolean {
    return other instanceof TitledMarker && other.className === this.className;
  }
  override toDOM(): Node {
    const mark = document.createElement("div");
    mark.className = this.className;
    mark.title = this.text;
    mark.setAttribute("aria-label", this.text);
    return mark;
  }
}
