import { describe, expect, it } from "vitest";
import { beautifyKind, dataKind, sqlDialect } from "./kind";

describe("sqlDialect", () => {
  it.each([
    ["query.sql", "SELECT [Name] FROM [dbo].[People]", "transactsql"],
    ["query.pgsql", "SELECT [Name] FROM [dbo].[People]", "postgresql"],
    ["a.pks", "SELECT 1 FROM dual", "plsql"],
    ["q.sql", "SELECT '`quoted`' AS a FROM t", "sql"],
    ["q.sql", "SELECT `a` FROM t", "mysql"],
    ["q.sql", "SET @n := 1", "mysql"],
    ["q.sql", "SELECT a::int FROM t", "postgresql"],
    ["q.sql", "SELECT * FROM t WHERE name ILIKE 'a%'", "postgresql"],
    ["q.sql", "INSERT INTO t VALUES (1) RETURNING id", "postgresql"],
    ["q.sql", "SELECT doc->>'a' FROM t", "postgresql"],
    ["q.sql", "SELECT TOP (5) * FROM t", "transactsql"],
    ["q.sql", "SELECT * INTO #scratch FROM t", "transactsql"],
    ["q.sql", "SELECT 1\nGO\n", "transactsql"],
    ["q.sql", "SELECT @total", "transactsql"],
    ["q.sql", "SELECT ARRAY[1, 2]", "postgresql"],
    ["q.sql", "SELECT a FROM t -- a `tick` in a comment", "sql"],
    ["q.sql", "SELECT 1", "sql"],
  ])("%s %s is %s", (name, text, dialect) => {
    expect(sqlDialect(name, text)).toBe(dialect);
  });
});

describe("dataKind and beautifyKind", () => {
  it.each([
    ["JSON", "<a/>", "json"],
    ["HTML", "{}", "xml"],
    [undefined, "  \n[1]", "json"],
    [undefined, "\ufeff<r/>", "xml"],
    [undefined, "plain", undefined],
  ])("%s over %j", (language, text, kind) => {
    expect(dataKind(language, text)).toBe(kind);
  });

  it("takes the language first and the extension only without one", () => {
    expect(beautifyKind("JSON", "a.txt")).toBe("js");
    expect(beautifyKind("Python", "a.js")).toBeUndefined();
    expect(beautifyKind(undefined, "site.SCSS")).toBe("css");
    expect(beautifyKind(undefined, "Untitled 1")).toBeUndefined();
    // Names of the tables' inherited members are no kind.
    expect(beautifyKind(undefined, "notes.constructor")).toBeUndefined();
    expect(beautifyKind(undefined, "notes.__proto__")).toBeUndefined();
    expect(beautifyKind("constructor", "a.js")).toBeUndefined();
  });
});
