// Case changes shared by the Edit menu and the Text toolbox: capitalising,
// inverting, sentence case and identifier words.

/** Upper-cases the first code point of a word and lower-cases the rest. */
export function capitalizeWord(word: string): string {
  const first = String.fromCodePoint(word.codePointAt(0)!);
  return first.toUpperCase() + word.slice(first.length).toLowerCase();
}

export const capitalize = (text: string): string => text.replace(/\p{L}[\p{L}\p{M}]*/gu, capitalizeWord);

export function invertCase(text: string): string {
  let out = "";
  for (const ch of text) out += ch === ch.toUpperCase() ? ch.toLowerCase() : ch.toUpperCase();
  return out;
}

export function sentenceCase(text: string): string {
  let start = true;
  return text.replace(/(\p{L}[\p{L}\p{M}'’]*)|([.!?]+)|(\n[^\S\n]*\n)/gu, (token: string, word: string | undefined) => {
    if (word === undefined) {
      start = true;
      return token;
    }
    if (start) {
      start = false;
      return capitalizeWord(word);
    }
    const lower = word.toLowerCase();
    return lower === "i" || /^i['’]\p{L}/u.test(lower) ? `I${lower.slice(1)}` : lower;
  });
}

const joinedBy = (joiners: string) => {
  const unit = "[\\p{L}\\p{M}\\p{Nd}]+";
  return new RegExp(`${unit}(?:[${joiners}]${unit})*`, "gu");
};

/** Identifier runs joined by "_" or "-" (the Edit menu) or also "." and "/" (the toolbox). */
export const editIdentifierRuns = joinedBy("_\\-");
export const toolboxIdentifierRuns = joinedBy("_.\\/\\-");

/** The lower-cased words of an identifier run. */
export function identifierWords(run: string): string[] {
  if (/^[A-Za-z][a-z0-9]*$/.test(run)) return [run.toLowerCase()];
  const marked = run
    .replace(/([\p{Ll}\p{Nd}]\p{M}*)(?=\p{Lu})/gu, "$1\u0000")
    .replace(/(\p{Lu}\p{M}*)(?=\p{Lu}\p{M}*\p{Ll})/gu, "$1\u0000");
  return marked
    .split(/[^\p{L}\p{M}\p{Nd}]+/u)
    .filter((w) => w !== "")
    .map((w) => w.toLowerCase());
}

const upperFirst = (word: string) => (word === "" ? word : capitalizeWordKeep(word));
function capitalizeWordKeep(word: string): string {
  const first = String.fromCodePoint(word.codePointAt(0)!);
  return first.toUpperCase() + word.slice(first.length);
}

export type IdentifierStyle = "camel" | "pascal" | "snake" | "kebab" | "constant" | "dot" | "path" | "train" | "words";

export function joinWords(words: string[], style: IdentifierStyle): string {
  switch (style) {
    case "camel":
      return words.map((w, i) => (i === 0 ? w : upperFirst(w))).join("");
    case "pascal":
      return words.map(upperFirst).join("");
    case "snake":
      return words.join("_");
    case "kebab":
      return words.join("-");
    case "constant":
      return words.join("_").toUpperCase();
    case "dot":
      return words.join(".");
    case "path":
      return words.join("/");
    case "train":
      return words.map(upperFirst).join("-");
    case "words":
      return words.join(" ");
  }
}

/** Rewrites every identifier run of the text in the style. */
export function identifierCase(text: string, style: IdentifierStyle, runs: RegExp = editIdentifierRuns): string {
  return text.replace(runs, (run) => {
    const words = identifierWords(run);
    return words.length === 0 ? run : joinWords(words, style);
  });
}
