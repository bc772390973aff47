// Smart template text: the tokenizer and the expansion of one range. Fields
// "[+name|choice|…+]", variables in square brackets, "^" for the caret and
// "^^" for a literal caret sign; any other text is copied as it is.

export type TemplateToken =
  | { kind: "text"; text: string }
  | { kind: "caret" }
  | { kind: "field"; name: string; choices: string[] }
  | { kind: "variable"; name: Variable };

export const variables = [
  "DATE_DMY", "DATE_MDY", "DATE_TEXT", "TIME", "FULL_FILE_NAME", "FILE_PATH", "FILE_NAME", "FILE_EXTENSION",
  "FILE_EXTENSION_NP", "$replace$", "$REPLACE$",
] as const;
export type Variable = (typeof variables)[number];

const variablePattern = new RegExp(`\\[(${variables.map((v) => v.replace(/\$/g, "\\$")).join("|")})\\]`, "y");
const fieldPattern = /\[\+([^\]\n]*?)\+\]/y;

export function tokenize(text: string): TemplateToken[] {
  const tokens: TemplateToken[] = [];
  let plain = "";
  const flush = () => {
    if (plain !== "") tokens.push({ kind: "text", text: plain });
    plain = "";
  };
  let at = 0;
  while (at < text.length) {
    const ch = text[at]!;
    if (ch === "^") {
      if (text[at + 1] === "^") {
        plain += "^";
        at += 2;
        continue;
      }
      flush();
      tokens.push({ kind: "caret" });
      at++;
      continue;
    }
    if (ch === "[") {
      fieldPattern.lastIndex = at;
      const field = fieldPattern.exec(text);
      if (field) {
        const [name, ...choices] = field[1]!.split("|");
        if (name !== "") {
          flush();
          tokens.push({ kind: "field", name: name!, choices });
          at = fieldPattern.lastIndex;
          continue;
        }
      }
      variablePattern.lastIndex = at;
      const variable = variablePattern.exec(text);
      if (variable) {
        flush();
        tokens.push({ kind: "variable", name: variable[1] as Variable });
        at = variablePattern.lastIndex;
        continue;
      }
    }
    plain += ch;
    at++;
  }
  flush();
  return tokens;
}

export interface Placeholder {
  name: string;
  /** The name and every choice given for it, in order, without repeats. */
  suggestions: string[];
}

/** The distinct field names in order of appearance. */
export function placeholders(tokens: readonly TemplateToken[]): Placeholder[] {
  const found = new Map<string, Placeholder>();
  for (const token of tokens) {
    if (token.kind !== "field") continue;
    let entry = found.get(token.name);
    if (!entry) {
      entry = { name: token.name, suggestions: [token.name] };
      found.set(token.name, entry);
    }
    for (const choice of token.choices) if (!entry.suggestions.includes(choice)) entry.suggestions.push(choice);
  }
  return [...found.values()];
}

export interface FileNameParts {
  /** The name without its last extension. */
  stem: string;
  /** The extension with its dot, or empty. */
  extension: string;
}

/** Splits at the last dot; a dot at position 0 does not start an extension. */
export function fileNameParts(name: string): FileNameParts {
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return { stem: name, extension: "" };
  return { stem: name.slice(0, dot), extension: name.slice(dot) };
}

export interface ExpansionContext {
  now: Date;
  /** The tab's name. */
  name: string;
  /** The tab's path, null while unsaved. */
  path: string | null;
  /** The long date in the user's locale. */
  longDate?: (date: Date) => string;
}

const two = (n: number) => String(n).padStart(2, "0");

function variableValue(name: Variable, context: ExpansionContext, selected: string): string {
  const { now } = context;
  const day = two(now.getDate());
  const month = two(now.getMonth() + 1);
  const year = String(now.getFullYear()).padStart(4, "0");
  const parts = fileNameParts(context.name);
  switch (name) {
    case "DATE_DMY":
      return `${day}/${month}/${year}`;
    case "DATE_MDY":
      return `${month}/${day}/${year}`;
    case "DATE_TEXT":
      return (context.longDate ?? ((d) => new Intl.DateTimeFormat(undefined, { dateStyle: "long" }).format(d)))(now);
    case "TIME":
      return `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
    case "FULL_FILE_NAME":
      return context.path ?? context.name;
    case "FILE_PATH": {
      if (context.path === null) return "";
      return context.path.slice(0, context.path.lastIndexOf("/") + 1);
    }
    case "FILE_NAME":
      return parts.stem;
    case "FILE_EXTENSION":
      return parts.extension;
    case "FILE_EXTENSION_NP":
      return parts.extension.slice(1);
    case "$replace$":
      return selected;
    case "$REPLACE$":
      return selected.toUpperCase();
  }
}

export interface Expansion {
  text: string;
  /** Offset of the first caret mark in `text`, if any. */
  caret?: number;
}

/** The template's text for one range: fields from `values`, `selected` the range's own text. */
export function expand(
  tokens: readonly TemplateToken[],
  values: ReadonlyMap<string, string>,
  context: ExpansionContext,
  selected: string,
): Expansion {
  let text = "";
  let caret: number | undefined;
  for (const token of tokens) {
    switch (token.kind) {
      case "text":
        text += token.text;
        break;
      case "caret":
        caret ??= text.length;
        break;
      case "field":
        text += values.get(token.name) ?? token.name;
        break;
      case "variable":
        text += variableValue(token.name, context, selected);
        break;
    }
  }
  return caret === undefined ? { text } : { text, caret };
}
