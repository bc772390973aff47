// The Advanced sort form: its fields, their stored query string, and the
// checks that turn them into sort options (or name the field at fault).

import type { CharacterRange, KeySpec, SortOptions } from "./lines";

export type SortKeyChoice = "line" | "columns" | "visual" | "field" | "custom";

export interface SortForm {
  order: "asc" | "desc";
  key: SortKeyChoice;
  delimiter: string;
  start: string;
  end: string;
  characters: string;
  secondary: string;
  numeric: boolean;
  locale: boolean;
  ignoreCase: boolean;
  removeDuplicates: boolean;
  duplicateMatch: "all" | "any";
  duplicateKeys: string;
}

export const defaultForm: SortForm = {
  order: "asc",
  key: "line",
  delimiter: ",",
  start: "1",
  end: "",
  characters: "",
  secondary: "",
  numeric: false,
  locale: false,
  ignoreCase: false,
  removeDuplicates: false,
  duplicateMatch: "all",
  duplicateKeys: "",
};

export const sortFormKey = "advanced-sort";

const choices: Partial<Record<keyof SortForm, readonly string[]>> = {
  order: ["asc", "desc"],
  key: ["line", "columns", "visual", "field", "custom"],
  duplicateMatch: ["all", "any"],
};

/** Longest text each field may hold. */
export const fieldLimits: Partial<Record<keyof SortForm, number>> = {
  characters: 24,
  secondary: 80,
  duplicateKeys: 16,
  start: 10,
  end: 10,
  delimiter: 8,
};

/** The stored form; each field that is missing or malformed reads as its default. */
export function readForm(stored: string | undefined): SortForm {
  const form: SortForm = { ...defaultForm };
  if (!stored) return form;
  let params: URLSearchParams;
  try {
    params = new URLSearchParams(stored);
  } catch {
    return form;
  }
  const target = form as unknown as Record<string, string | boolean>;
  for (const name of Object.keys(defaultForm) as Array<keyof SortForm>) {
    const value = params.get(name);
    if (value === null) continue;
    const initial = defaultForm[name];
    if (typeof initial === "boolean") {
      if (value === "true" || value === "false") target[name] = value === "true";
    } else if (choices[name]) {
      if (choices[name]!.includes(value)) target[name] = value;
    } else if (value.length <= (fieldLimits[name] ?? Infinity)) {
      target[name] = value;
    }
  }
  return form;
}

export function writeForm(form: SortForm): string {
  const params = new URLSearchParams();
  for (const name of Object.keys(defaultForm) as Array<keyof SortForm>) params.set(name, String(form[name]));
  return params.toString();
}

export const isFieldKey = (key: SortKeyChoice): boolean => key === "field" || key === "custom";

/** Which fields the form shows for its choices. */
export function shownFields(form: SortForm): Record<"delimiter" | "start" | "end" | "characters" | "secondary" | "duplicateMatch" | "duplicateKeys", boolean> {
  const line = form.key === "line";
  const duplicates = form.removeDuplicates && !line;
  return {
    delimiter: form.key === "custom",
    start: !line,
    end: form.key === "columns" || form.key === "visual",
    characters: isFieldKey(form.key),
    secondary: !line,
    duplicateMatch: duplicates,
    duplicateKeys: duplicates,
  };
}

export const messages = {
  delimiter: "Enter a single separator character.",
  number: "Enter a whole number from 1 to 2147483647.",
  end: "Enter an end column no smaller than the start column.",
  characters: "Enter a character range such as 2-5 or 2-.",
  tooManyKeys: "Enter up to three additional sort keys.",
  keys: "Enter valid sort keys using the format shown below.",
  duplicateKeys: "Enter the numbers of existing sort keys, separated by commas.",
};

export const secondaryHints = {
  fields: "Enter up to three fields, such as 2, 4:2-5. Use :2- to sort from the second character to the end.",
  columns: "Enter up to three ranges separated by commas, such as 2-5, 8-. A trailing dash extends to the end.",
};

const maxNumber = 2147483647;

function wholeNumber(text: string): number | undefined {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return undefined;
  const n = Number(t);
  return n >= 1 && n <= maxNumber ? n : undefined;
}

/** "2-5", "2-" or "2" (meaning 2-2). */
function range(text: string): CharacterRange | undefined {
  const m = /^\s*(\d+)\s*(?:(-)\s*(\d+)?)?\s*$/.exec(text);
  if (!m) return undefined;
  const start = wholeNumber(m[1]!);
  if (start === undefined) return undefined;
  if (!m[2]) return { start, end: start };
  if (m[3] === undefined) return { start };
  const end = wholeNumber(m[3]);
  return end !== undefined && end >= start ? { start, end } : undefined;
}

export type FormErrors = Partial<Record<keyof SortForm, string>>;

export type FormResult = { ok: true; options: SortOptions } | { ok: false; errors: FormErrors };

/** The options the form asks for, or the message of every field at fault. */
export function formOptions(form: SortForm, tabSize: number): FormResult {
  const errors: FormErrors = {};
  const shown = shownFields(form);
  const fields = isFieldKey(form.key);
  let delimiter: string | undefined;
  if (form.key === "custom") {
    if ([...form.delimiter].length !== 1) errors.delimiter = messages.delimiter;
    else delimiter = form.delimiter;
  }
  let start = 1;
  if (shown.start) {
    const n = wholeNumber(form.start);
    if (n === undefined) errors.start = messages.number;
    else start = n;
  }
  let end: number | undefined;
  if (shown.end && form.end.trim() !== "") {
    end = wholeNumber(form.end);
    if (end === undefined) errors.end = messages.number;
    else if (!errors.start && end < start) errors.end = messages.end;
  }
  let characters: CharacterRange | undefined;
  if (shown.characters && form.characters.trim() !== "") {
    characters = form.characters.length <= 24 ? range(form.characters) : undefined;
    if (!characters) errors.characters = messages.characters;
  }
  const secondary: KeySpec[] = [];
  if (shown.secondary && form.secondary.trim() !== "") {
    const parts = form.secondary.split(",");
    if (form.secondary.length > 80 || parts.length > 3) errors.secondary = messages.tooManyKeys;
    else {
      for (const part of parts) {
        const spec = fields ? fieldSpec(part) : columnSpec(part);
        if (!spec) {
          errors.secondary = messages.keys;
          break;
        }
        secondary.push(spec);
      }
    }
  }
  let duplicateKeys: number[] | undefined;
  if (shown.duplicateKeys && form.duplicateKeys.trim() !== "") {
    const count = 1 + secondary.length;
    const numbers = form.duplicateKeys.split(",").map((p) => wholeNumber(p));
    if (form.duplicateKeys.length > 16 || numbers.some((n) => n === undefined || n > count)) {
      errors.duplicateKeys = messages.duplicateKeys;
    } else {
      duplicateKeys = [...new Set(numbers as number[])];
    }
  }
  if (Object.keys(errors).length > 0) return { ok: false, errors };
  const options: SortOptions = {
    descending: form.order === "desc",
    key: form.key === "line" ? "line" : fields ? "field" : "columns",
    start,
    secondary,
    numeric: form.numeric && !form.locale,
    useLocale: form.locale,
    ignoreCase: form.ignoreCase,
    removeDuplicates: form.removeDuplicates,
    duplicateMatch: form.duplicateMatch,
  };
  if (end !== undefined) options.end = end;
  if (characters) options.characters = characters;
  if (delimiter !== undefined) options.delimiter = delimiter;
  if (form.key === "visual") options.visualTabSize = tabSize;
  if (duplicateKeys) options.duplicateKeys = duplicateKeys;
  return { ok: true, options };
}

function fieldSpec(text: string): KeySpec | undefined {
  const [field, chars, ...rest] = text.split(":");
  if (rest.length > 0) return undefined;
  const start = wholeNumber(field!);
  if (start === undefined) return undefined;
  if (chars === undefined) return { start };
  const characters = range(chars);
  return characters ? { start, characters } : undefined;
}

function columnSpec(text: string): KeySpec | undefined {
  const r = range(text);
  if (!r) return undefined;
  return r.end === undefined ? { start: r.start } : { start: r.start, end: r.end };
}

/** The display-column span a rectangle gives: 1-based first and last column, or none when it has no width. */
export interface ColumnSpan {
  start: number;
  end: number;
}

/** The form opened over a column span: visual columns, that span, no further or duplicate keys. */
export function formForSpan(form: SortForm, span: ColumnSpan): SortForm {
  return { ...form, key: "visual", start: String(span.start), end: String(span.end), secondary: "", duplicateKeys: "" };
}
