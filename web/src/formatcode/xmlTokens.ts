// The code formatter's own XML reader: a tokenizer with a tag-balance check,
// and the re-print (formatted with an indentation unit, or minified).

export type XmlTokenKind = "text" | "other" | "open" | "close" | "empty";

export interface XmlToken {
  kind: XmlTokenKind;
  from: number;
  to: number;
  /** Tag names; empty for text and other tokens. */
  name: string;
}

export class XmlReadError extends Error {
  constructor(
    message: string,
    readonly offset: number,
  ) {
    super(message);
  }
}

const space = (ch: string | undefined) => ch === " " || ch === "\t" || ch === "\n" || ch === "\r";

/** Trimmed of XML whitespace only (space, tab, line feed, carriage return). */
function trimXml(text: string): string {
  let from = 0;
  let to = text.length;
  while (from < to && space(text[from])) from++;
  while (to > from && space(text[to - 1])) to--;
  return text.slice(from, to);
}

function closedBy(text: string, from: number, opener: string, closer: string): number {
  const end = text.indexOf(closer, from + opener.length);
  if (end < 0) throw new XmlReadError(`"${opener}" is never closed.`, from);
  return end + closer.length;
}

/** A "<!" declaration up to its ">" at bracket depth 0, quoted literals skipped. */
function declarationEnd(text: string, from: number): number {
  let depth = 0;
  for (let at = from + 2; at < text.length; at++) {
    const ch = text[at]!;
    if (ch === '"' || ch === "'") {
      const end = text.indexOf(ch, at + 1);
      if (end < 0) break;
      at = end;
    } else if (ch === "[") depth++;
    else if (ch === "]") depth = Math.max(0, depth - 1);
    else if (ch === ">" && depth === 0) return at + 1;
  }
  throw new XmlReadError('"<!" is never closed.', from);
}

function tag(text: string, from: number): XmlToken {
  const closing = text[from + 1] === "/";
  let at = from + (closing ? 2 : 1);
  while (space(text[at])) at++;
  const nameFrom = at;
  while (at < text.length && !space(text[at]) && text[at] !== "/" && text[at] !== ">" && text[at] !== "<") at++;
  const name = text.slice(nameFrom, at);
  for (; at < text.length; at++) {
    const ch = text[at]!;
    if (ch === '"' || ch === "'") {
      const end = text.indexOf(ch, at + 1);
      if (end < 0) break;
      at = end;
    } else if (ch === "<") throw new XmlReadError('A tag is missing its ">".', from);
    else if (ch === ">") {
      if (name === "") throw new XmlReadError("A tag has no name.", from);
      let before = at - 1;
      while (before > from && space(text[before])) before--;
      const kind = closing ? "close" : text[before] === "/" ? "empty" : "open";
      return { kind, from, to: at + 1, name };
    }
  }
  throw new XmlReadError("A tag is never closed.", from);
}

/** The text's tokens (a leading byte-order mark skipped), checked for balanced tags. */
export function tokenizeXml(text: string): XmlToken[] {
  const tokens: XmlToken[] = [];
  const open: XmlToken[] = [];
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  while (at < text.length) {
    const from = at;
    if (text[at] !== "<") {
      const next = text.indexOf("<", at);
      at = next < 0 ? text.length : next;
      tokens.push({ kind: "text", from, to: at, name: "" });
      continue;
    }
    let token: XmlToken;
    if (text.startsWith("<!--", at)) token = { kind: "other", from, to: closedBy(text, from, "<!--", "-->"), name: "" };
    else if (text.startsWith("<![CDATA[", at)) token = { kind: "other", from, to: closedBy(text, from, "<![CDATA[", "]]>"), name: "" };
    else if (text.startsWith("<?", at)) token = { kind: "other", from, to: closedBy(text, from, "<?", "?>"), name: "" };
    else if (text.startsWith("<!", at)) token = { kind: "other", from, to: declarationEnd(text, from), name: "" };
    else token = tag(text, from);
    if (token.kind === "open") open.push(token);
    else if (token.kind === "close") {
      const innermost = open.pop();
      if (!innermost) throw new XmlReadError(`"</${token.name}>" has no matching start tag.`, from);
      if (innermost.name !== token.name) throw new XmlReadError(`"</${token.name}>" closes "<${innermost.name}>".`, from);
    }
    tokens.push(token);
    at = token.to;
  }
  const unclosed = open.pop();
  if (unclosed) throw new XmlReadError(`"<${unclosed.name}>" is never closed.`, unclosed.from);
  return tokens;
}

/** The xml:space choice of an open or empty tag: true preserve, false default, undefined none. */
function spaceChoice(source: string): boolean | undefined {
  const match = /\sxml:space\s*=\s*("([^"]*)"|'([^']*)')/.exec(source);
  if (!match) return undefined;
  return (match[2] ?? match[3]) !== "default";
}

/**
 * Re-prints the tokens: every piece on its own line indented by its depth
 * (`unit` per level), or simply appended when `unit` is null (minify).
 * Elements holding only text print on one line with the text trimmed;
 * elements with mixed content and xml:space-preserved elements print as
 * written; whitespace-only text between pieces is dropped.
 */
export function printXml(text: string, tokens: readonly XmlToken[], unit: string | null): string {
  const pieces: string[] = [];
  let depth = 0;
  const put = (piece: string) => {
    if (unit === null || pieces.length === 0) pieces.push(piece);
    else pieces.push("\n" + unit.repeat(depth) + piece);
  };
  const source = (t: XmlToken) => text.slice(t.from, t.to);
  // Each open tag's matching close tag, and whether it holds a child element or non-blank text directly.
  const partner = new Map<number, number>();
  const childElement = new Set<number>();
  const directText = new Set<number>();
  const stack: number[] = [];
  tokens.forEach((t, i) => {
    const top = stack[stack.length - 1];
    if (top !== undefined && (t.kind === "open" || t.kind === "empty")) childElement.add(top);
    if (top !== undefined && t.kind === "text" && trimXml(source(t)) !== "") directText.add(top);
    if (t.kind === "open") stack.push(i);
    else if (t.kind === "close") partner.set(stack.pop()!, i);
  });
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i]!;
    switch (token.kind) {
      case "text": {
        const trimmed = trimXml(source(token));
        if (trimmed !== "") put(trimmed);
        break;
      }
      case "open": {
        const end = partner.get(i)!;
        if (spaceChoice(source(token))) {
          put(text.slice(token.from, tokens[end]!.to));
          i = end;
          break;
        }
        if (!childElement.has(i)) {
          put(source(token) + trimXml(text.slice(token.to, tokens[end]!.from)) + source(tokens[end]!));
          i = end;
        } else if (directText.has(i)) {
          put(text.slice(token.from, tokens[end]!.to));
          i = end;
        } else {
          put(source(token));
          depth++;
        }
        break;
      }
      case "close":
        depth--;
        put(source(token));
        break;
      default:
        put(source(token));
    }
  }
  return pieces.join("");
}
