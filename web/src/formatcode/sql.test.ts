import { format } from "sql-formatter";
import { describe, expect, it } from "vitest";
import { sqlDialect } from "./kind";
import { formatSql, type SqlFormatter } from "./sql";

const formatter: SqlFormatter = (text, language) =>
  format(text, { language, tabWidth: 2, useTabs: false, keywordCase: "preserve", linesBetweenQueries: 1 });
const run = (name: string, text: string) => formatSql(text, sqlDialect(name, text), formatter);

describe("formatSql", () => {
  it("keeps COUNT(*) and other calls without a space before the parenthesis", () => {
    const result = run("q.sql", "select count(*), myfunc(a) from t where x in (1,2)\n");
    expect(result).toContain("count(*)");
    expect(result).toContain("myfunc(a)");
    expect(result.endsWith("\n")).toBe(true);
  });

  it("keeps GO lines with their count between formatted batches", () => {
    const result = run("q.sql", "select [a] from t\ngo 5\n\nselect b from u\nGO\n");
    expect(result).toBe("select\n  [a]\nfrom\n  t\ngo 5\nselect\n  b\nfrom\n  u\nGO\n");
  });

  it("leaves a call's name inside a string alone and falls back to plain SQL", () => {
    const result = run("q.sql", "select 'f (x)' as s, f(x) from t");
    expect(result).toContain("'f (x)'");
    expect(result).toContain("f(x)");
  });

  it("reports the formatter's message's first line when no dialect reads the text", () => {
    expect(() => run("q.sql", "select (((")).toThrow(/^This SQL couldn’t be read: /);
  });
});
