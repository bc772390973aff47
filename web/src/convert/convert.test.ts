// @vitest-environment node
import { describe, expect, test } from "vitest";
import { calculate, convertInteger, convertUnixTime } from "./calculators";
import { csvToJson, csvToMarkdown, jsonToCsv } from "./csvJson";
import * as forms from "./encodings";
import { digestHex, hashInput } from "./hashes";
import { describeToken, tokenOnLine } from "./jwt";
import * as prose from "./prose";

const failureOf = (run: () => unknown): string => {
  try {
    run();
    return "ok";
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
};

describe("byte forms", () => {
  test.each([
    ["Base64 of UTF-8", forms.encodeBase64("héllo 😀"), "aMOpbGxvIPCfmIA="],
    ["forgiving Base64: line breaks, no padding", forms.decodeBase64("aMOp\r\nbGxv IPCf\nmIA"), "héllo 😀"],
    ["URL encoding keeps the unreserved marks", forms.urlEncode("a b&c=d/é-_.!~*'()"), "a%20b%26c%3Dd%2F%C3%A9-_.!~*'()"],
    ["URL decoding turns + into a space", forms.urlDecode("a+b%20c%C3%A9"), "a b cé"],
    ["HTML entities out", forms.encodeHtmlEntities(`<a href="x">'&'</a>`), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"],
    [
      "HTML entities in: names, any case, numbers, and unknowns kept",
      forms.decodeHtmlEntities("&AMP; &Eacute; &hellip; &#x1F600; &#65; &#0; &#xD800; &#x110000; &nope; &NBSP;"),
      "& &Eacute; … 😀 A &#0; &#xD800; &#x110000; &nope; \u00a0",
    ],
    ["quoted-printable keeps a final space as =20", forms.encodeQuotedPrintable("a = b \r\nc\t\nü"), "a =3D b=20\r\nc=09\n=C3=BC"],
    ["quoted-printable soft breaks and escapes back", forms.decodeQuotedPrintable("caf=C3=\r\n=A9 =3D x=\ny = plain"), "café = xy = plain"],
    ["hex bytes", forms.textToHexBytes("Hé"), "48 C3 A9"],
    ["hex bytes with 0x, commas, colons and dashes", forms.hexBytesToText("0x48, 0X65:6c-6C\n6f"), "Hello"],
    ["non-ASCII as \\u, an emoji as two escapes", forms.escapeNonAscii("é😀"), "\\u00E9\\uD83D\\uDE00"],
    ["\\u escapes of every form, an out-of-range one kept", forms.unescapeUnicode("\\uD83D\\uDE00 \\u{1F600} \\U0001F600 \\u{110000}"), "😀 😀 😀 \\u{110000}"],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });

  test("quoted-printable of 200 characters breaks softly, no line over 76, and decodes back", () => {
    const text = "é".repeat(60) + "x ".repeat(70);
    const encoded = forms.encodeQuotedPrintable(text);
    const lines = encoded.split("\n");
    expect(lines.length).toBeGreaterThan(4);
    expect(Math.max(...lines.map((l) => l.length))).toBeLessThanOrEqual(76);
    expect(lines.slice(0, -1).every((l) => l.endsWith("="))).toBe(true);
    expect(forms.decodeQuotedPrintable(encoded)).toBe(text);
  });

  test.each([
    ["bad Base64", () => forms.decodeBase64("abc*"), "Select Base64 that encodes valid UTF-8 text."],
    ["Base64 of invalid UTF-8", () => forms.decodeBase64("/w=="), "Select Base64 that encodes valid UTF-8 text."],
    ["a malformed percent escape", () => forms.urlDecode("100%"), "Select URL-encoded text with valid percent escapes."],
    ["a percent escape of invalid UTF-8", () => forms.urlDecode("%C3"), "Select URL-encoded text with valid percent escapes."],
    ["quoted-printable of invalid UTF-8", () => forms.decodeQuotedPrintable("=FF"), "Select quoted-printable text that encodes valid UTF-8."],
    ["an odd hex digit", () => forms.hexBytesToText("48 6"), "Select pairs of hexadecimal digits, such as 48 65 6C 6C 6F."],
    ["hex bytes of invalid UTF-8", () => forms.hexBytesToText("C3 28"), "Select hexadecimal bytes that encode valid UTF-8 text."],
  ])("%s fails with its sentence", (_name, run, message) => {
    expect(failureOf(run)).toBe(message);
  });
});

describe("character rewrites", () => {
  test.each([
    ["ROT13", prose.rot13("Hello, World!"), "Uryyb, Jbeyq!"],
    ["accents off Latin, Greek and Cyrillic letters, folded letters", prose.removeAccents("Crème Brûlée ά й ß Æ ø Ł 1\u0301"), "Creme Brulee α и ss AE o L 1\u0301"],
    ["URL slug", prose.urlSlug("  L’été d'Ærø — 2026!  "), "lete-daero-2026"],
    ["straight quotes", prose.straightQuotes("“a” ‘b’ „c‟ 5′ 6″ … – —"), `"a" 'b' "c" 5' 6" ... - -`],
    ["curly quotes open after space and brackets", prose.curlyQuotes(`"Hi," she said ("it's 'ok'")—"yes"`), "“Hi,” she said (“it’s ‘ok’”)—“yes”"],
    ["regex escapes", prose.escapeRegExp("a.b*(c)|[d]/e\\"), "a\\.b\\*\\(c\\)\\|\\[d\\]\\/e\\\\"],
    ["regex unescapes", prose.unescapeRegExp("a\\.b\\*\\(c\\)\\w"), "a.b*(c)\\w"],
    [
      "HTML tags, comments, scripts and styles out, <br> forms to line feeds, entities last",
      prose.stripHtmlTags(`<p>A<!-- x -->B<br>C<BR/>D<br class="x">E</p><SCRIPT>x<y</script ><style>p{}</style>&amp;lt; &nbsp;&quot;`),
      'AB\nC\nD\nE&lt;  "',
    ],
    ["a JSON string literal", prose.escapeJsonString('a "b"\n\t\u0001'), '"a \\"b\\"\\n\\t\\u0001"'],
    ["a JSON string with its quotes", prose.unescapeJsonString('  "a\\nb\\u00e9"  '), "a\nbé"],
    ["a JSON string without its quotes", prose.unescapeJsonString("tab\\there"), "tab\there"],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });

  test("a text that is no JSON string fails", () => {
    expect(failureOf(() => prose.unescapeJsonString('a"b'))).toBe("Select a JSON string, with or without its quotes.");
  });
});

describe("CSV and JSON", () => {
  test("CSV to a Markdown table: widest record, escaped bars, line breaks as spaces", () => {
    expect(csvToMarkdown('name,note\nAda,"a|b"\nBob,"two\nlines",extra\n')).toBe(
      "| name | note |  |\n| --- | --- | --- |\n| Ada | a\\|b |  |\n| Bob | two lines | extra |",
    );
  });

  test("a tab-separated first line without commas reads as TSV", () => {
    expect(csvToMarkdown("a\tb\n1,2\t3")).toBe("| a | b |\n| --- | --- |\n| 1,2 | 3 |");
  });

  test("CSV to JSON: trimmed keys, blank and repeated headers, missing cells empty", () => {
    expect(JSON.parse(csvToJson(" id ,,id,id_2\n1,x\n"))).toEqual([{ id: "1", column2: "x", id_2: "", id_2_2: "" }]);
    expect(csvToJson("a\n1")).toBe('[\n  {\n    "a": "1"\n  }\n]');
  });

  test("JSON to CSV keeps numbers as written and columns in order of first appearance", () => {
    const json = '[{"price": 1.50, "id": 12345678901234567890}, {"id": 2, "tags": ["a", 1.0], "note": "x, \\"y\\"", "gone": null, "ok": true}]';
    expect(jsonToCsv(json)).toBe('price,id,tags,note,gone,ok\n1.50,12345678901234567890,,,,\n,2,"[""a"",1.0]","x, ""y""",,true');
  });

  test.each([
    ["a text of empty lines", () => csvToJson("\n\r\n"), "Select CSV with a header row."],
    ["an unclosed quote", () => csvToMarkdown('a\n"b'), "A quoted field isn’t closed."],
    ["an array with a non-object", () => jsonToCsv('[{"a":1}, [1]]'), "Select a JSON array of objects."],
    ["null in the array", () => jsonToCsv("[null]"), "Select a JSON array of objects."],
    ["unreadable JSON", () => jsonToCsv("[{"), "Select a JSON array of objects."],
  ])("%s fails", (_name, run, message) => {
    expect(failureOf(run)).toBe(message);
  });
});

describe("calculators", () => {
  test.each([
    ["1,000 + 2.5", "1002.5"],
    ["-2^2", "-4"],
    ["2^-2", "0.25"],
    ["2^3^2", "512"],
    ["2**3**2", "512"],
    ["7 % -3", "1"],
    ["-7 % 3", "-1"],
    ["(2 + 3) × 4 ÷ 8 \u2212 1", "1.5"],
    ["0.1 + 0.2", "0.3"],
    [".5 * 3", "1.5"],
    ["1,000,000 * 3", "3000000"],
    ["10 / 3", "3.33333333333333"],
  ])("%s = %s", (expression, result) => {
    expect(calculate(expression)).toBe(result);
  });

  test.each([
    ["1/0", "The result isn’t a finite number (division by zero?)."],
    ["0/0", "The result isn’t a finite number (division by zero?)."],
    ["2 +", "Select an arithmetic expression, such as (2 + 3) * 4."],
    ["(1 + 2", "Select an arithmetic expression, such as (2 + 3) * 4."],
    ["1 2", "Select an arithmetic expression, such as (2 + 3) * 4."],
    ["2 $ 3", "Select an arithmetic expression, such as (2 + 3) * 4."],
    ["1.", "Select an arithmetic expression, such as (2 + 3) * 4."],
    ["", "Select an arithmetic expression, such as (2 + 3) * 4."],
  ])("%s fails", (expression, message) => {
    expect(failureOf(() => calculate(expression))).toBe(message);
  });

  test.each([
    ["-255", 16, "-0xff"],
    ["  +0b1010 ", 10, "  10 "],
    ["0o777", 2, "0b111111111"],
    ["-0", 16, "0x0"],
    ["0XFF", 8, "0o377"],
  ] as const)("integer %j in base %i is %j", (text, base, result) => {
    expect(convertInteger(text, base)).toBe(result);
  });

  test("a 300-digit hexadecimal integer converts exactly both ways", () => {
    const digits = "f".repeat(299) + "1";
    const decimal = (BigInt(`0x${digits}`)).toString();
    expect(convertInteger(`0x${digits}`, 10)).toBe(decimal);
    expect(convertInteger(decimal, 16)).toBe(`0x${digits}`);
  });

  test.each([
    ["0b102", "The selected integer contains digits outside its base."],
    ["0o8", "The selected integer contains digits outside its base."],
    ["12ab", "Select an integer in decimal, 0b binary, 0o octal, or 0x hexadecimal."],
    ["1".repeat(1001), "Select an integer in decimal, 0b binary, 0o octal, or 0x hexadecimal."],
  ])("integer %s fails", (text, message) => {
    expect(failureOf(() => convertInteger(text, 10))).toBe(message);
  });

  test.each([
    ["1765000000", "2025-12-06T05:46:40Z"],
    ["1765000000000", "2025-12-06T05:46:40Z"],
    ["1765000000123", "2025-12-06T05:46:40.123Z"],
    ["  -86400\n", "  1969-12-31T00:00:00Z\n"],
    ["2026-12-06T10:00:00Z", "1796551200"],
    ["1969-12-31T23:59:59.500Z", "-1"],
  ])("Unix time %j converts to %j", (text, result) => {
    expect(convertUnixTime(text)).toBe(result);
  });

  test.each([
    ["9999999999999999", "That number is out of range for a date."],
    ["not a date", "Select a Unix time, such as 1765000000, or a date, such as 2026-12-06T10:00:00Z."],
  ])("Unix time %s fails", (text, message) => {
    expect(failureOf(() => convertUnixTime(text))).toBe(message);
  });
});

const b64url = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");

describe("JSON Web Tokens", () => {
  const token = `${b64url({ alg: "HS256", typ: "JWT" })}.${b64url({ sub: "ada", iat: 1765000000, exp: 1765003600.5 })}.c2ln`;

  test("header, claims and times, the signature unchecked", () => {
    expect(describeToken(`Bearer  ${token}`)).toBe(
      [
        "Header", '{\n  "alg": "HS256",\n  "typ": "JWT"\n}', "",
        "Claims", '{\n  "sub": "ada",\n  "iat": 1765000000,\n  "exp": 1765003600.5\n}', "",
        "Times (UTC)", "iat: 2025-12-06T05:46:40Z", "exp: 2025-12-06T06:46:40.500Z", "",
        "The signature was not checked.",
      ].join("\n"),
    );
  });

  test("the caret's token is found on a log line, else the line's first", () => {
    const line = `first a.b.c then auth=${token} end`;
    const inside = line.indexOf(token) + 10;
    expect(tokenOnLine(line, inside)).toBe(token);
    expect(tokenOnLine(line, 2)).toBe("a.b.c");
    expect(tokenOnLine("no token here", 3)).toBe("");
  });

  test.each([
    ["two parts", "a.b", "Select a JSON Web Token: three Base64URL parts separated by dots."],
    ["nothing", "", "Select a JSON Web Token: three Base64URL parts separated by dots."],
    ["claims that are not JSON", `${b64url({})}.bm90IGpzb24.`, "That token’s header or claims aren’t valid Base64URL JSON."],
  ])("%s fails", (_name, text, message) => {
    expect(failureOf(() => describeToken(text))).toBe(message);
  });
});

describe("hash input", () => {
  test("line feeds become the tab's line ending before hashing", async () => {
    const crlf = await digestHex("SHA-256", hashInput("a\nb", "\r\n"));
    expect(crlf).toBe(await digestHex("SHA-256", new TextEncoder().encode("a\r\nb")));
    expect(crlf).not.toBe(await digestHex("SHA-256", hashInput("a\nb", "\n")));
    expect(await digestHex("SHA-1", hashInput("abc", "\n"))).toBe("a9993e364706816aba3e25717850c26c9cd0d89d");
    expect((await digestHex("SHA-512", hashInput("", "\n"))).slice(0, 16)).toBe("cf83e1357eefb8bd");
  });
});
