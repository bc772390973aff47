// Which formatter a text goes to: JSON or XML, the kind js-beautify formats,
// and the SQL dialect guessed from the file name and the text.

import { ownValue } from "../text/own";

export type DataKind = "json" | "xml";

/** The language name decides, else the first non-whitespace character; undefined for neither. */
export function dataKind(language: string | undefined, text: string): DataKind | undefined {
  const name = (language ?? "").toLowerCase();
  if (name.includes("json")) return "json";
  if (["xml", "html", "svg", "xaml"].some((word) => name.includes(word))) return "xml";
  const first = /[^\s\ufeff]/.exec(text)?.[0];
  if (first === "{" || first === "[") return "json";
  if (first === "<") return "xml";
  return undefined;
}

export type BeautifyKind = "html" | "css" | "js";

export const beautifyKindNames: Record<BeautifyKind, string> = { html: "HTML", css: "CSS", js: "JavaScript" };

const byLanguage: Record<string, BeautifyKind> = {
  html: "html", xhtml: "html", css: "css", scss: "css", less: "css", javascript: "js", json: "js",
};
const byExtension: Record<string, BeautifyKind> = {
  html: "html", htm: "html", xhtml: "html", css: "css", scss: "css", less: "css", js: "js", mjs: "js", cjs: "js", json: "js",
};

const extensionOf = (fileName: string) => {
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? "" : fileName.slice(dot + 1).toLowerCase();
};

/** The language name when there is one, else the file name's extension. */
export function beautifyKind(language: string | undefined, fileName: string): BeautifyKind | undefined {
  if (language !== undefined) return ownValue(byLanguage, language.toLowerCase());
  return ownValue(byExtension, extensionOf(fileName));
}

export type SqlDialect = "sql" | "mysql" | "postgresql" | "plsql" | "transactsql";

/** The text with string literals emptied and comments removed. */
function withoutLiterals(text: string): string {
  let out = "";
  let at = 0;
  while (at < text.length) {
    const ch = text[at]!;
    if (ch === "'" || ch === '"') {
      let end = at + 1;
      for (; end < text.length; end++) {
        if (text[end] === ch) {
          if (text[end + 1] === ch) end++;
          else break;
        }
      }
      out += ch + ch;
      at = end + 1;
    } else if (text.startsWith("--", at)) {
      const end = text.indexOf("\n", at);
      at = end < 0 ? text.length : end;
    } else if (text.startsWith("/*", at)) {
      const end = text.indexOf("*/", at + 2);
      out += " ";
      at = end < 0 ? text.length : end + 2;
    } else {
      out += ch;
      at++;
    }
  }
  return out;
}

const mysqlSigns = [/`/, /@\w+\s*:=/, /^#\s/m];
const postgresSigns = [
  /\$\w*\$/, /\$\d/, /->>?/, /#>>?/, /@>/, /<@/, /&&/, /\?\|/, /@@\s/, /@@to_tsquery/i, /\b(RETURNING|ILIKE)\b/i, / !?~\*? /,
];
const transactSigns = [
  /(?<![\w\]])\[[A-Za-z_ ][^\]\n]*\]/, /@@?[A-Za-z_]/, /^\s*GO\s*$/im, /\bTOP\s*\(?\s*\d/i, /\b(TABLE|INTO|FROM|JOIN|UPDATE)\s+##?\w/i,
];
const postgresLateSigns = [/::/, /\bARRAY\[/i, /\w\[\d+\]/];

/** The dialect: from the extension when it names one, else the first matching sign in the text. */
export function sqlDialect(fileName: string, text: string): SqlDialect {
  const extension = extensionOf(fileName);
  if (extension === "pgsql" || extension === "psql") return "postgresql";
  if (extension === "pls" || extension === "pkb" || extension === "pks") return "plsql";
  const plain = withoutLiterals(text);
  const any = (signs: RegExp[]) => signs.some((sign) => sign.test(plain));
  if (any(mysqlSigns)) return "mysql";
  if (any(postgresSigns)) return "postgresql";
  if (any(transactSigns)) return "transactsql";
  if (any(postgresLateSigns)) return "postgresql";
  return "sql";
}
