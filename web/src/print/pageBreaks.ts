// View › Editor marks › Show page breaks: a separator under every line when
// the break character is the line feed, else a mark in place of each break
// character.

import { Prec, type Extension } from "@codemirror/state";
import { Decoration, type EditorView, MatchDecorator, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { settings } from "../settings/store";
import { applyTabFeatures, tabFeature } from "../view/features";
import { brokenLineMarks } from "../view/marks";
import { breakCharacter, printSettings } from "./settings";

export const pageBreaksShown = (): boolean => settings().flag("show-page-breaks", false);

export function togglePageBreaks(): void {
  settings().setFlag("show-page-breaks", !pageBreaksShown());
  applyTabFeatures();
}

export const effectiveBreak = (): string => breakCharacter(printSettings().breakCode);

class BreakMark extends WidgetType {
  override eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const mark = document.createElement("span");
    mark.className = "cm-pageBreakMark";
    mark.title = "Page break";
    mark.setAttribute("role", "img");
    mark.setAttribute("aria-label", "Page break");
    return mark;
  }
}

const breakLine = Decoration.line({ class: "cm-pageBreakAfter" });

function characterBreaks(character: string): Extension {
  const matcher = new MatchDecorator({
    regexp: new RegExp(character.replace(/[\\^$.*+?()[\]{}|/-]/g, (c) => `\\${c}`), "g"),
    decoration: () => Decoration.replace({ widget: new BreakMark() }),
  });
  // Ahead of the special-character placeholders, which would draw the character otherwise.
  return Prec.high(ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = matcher.createDeco(view);
      }
      update(update: ViewUpdate) {
        this.decorations = matcher.updateDeco(update, this.decorations);
      }
    },
    { decorations: (v) => v.decorations },
  ));
}

export function installPageBreakMarks(): void {
  tabFeature(() => {
    const shown = pageBreaksShown();
    const character = effectiveBreak();
    return {
      key: shown ? `breaks ${character.charCodeAt(0)}` : "",
      make: () => (!shown ? [] : character === "\n" ? brokenLineMarks((line) => breakLine.range(line.from)) : characterBreaks(character)),
    };
  });
}
