import { describe, expect, test } from "vitest";
import { base32Decode, base32Encode, base64Decode, base64Encode } from "../../text/base64";
import { formatNumber, roundDecimal } from "../../text/decimal";
import { punycodeDecode, punycodeEncode } from "../../text/punycode";
import { localTime, utcIsoDateTime } from "./datesGroup";
import { failureOf, runLabel } from "./testing";

const bytes = (s: string) => new TextEncoder().encode(s);

describe("Base64 and Base32 (RFC 4648 vectors)", () => {
  test.each([
    ["", "", ""],
    ["f", "Zg==", "MY======"],
    ["fo", "Zm8=", "MZXQ===="],
    ["foo", "Zm9v", "MZXW6==="],
    ["foob", "Zm9vYg==", "MZXW6YQ="],
    ["fooba", "Zm9vYmE=", "MZXW6YTB"],
    ["foobar", "Zm9vYmFy", "MZXW6YTBOI======"],
  ])("%j", (text, b64, b32) => {
    expect(base64Encode(bytes(text))).toBe(b64);
    expect(base32Encode(bytes(text))).toBe(b32);
    expect(new TextDecoder().decode(base64Decode(b64)!)).toBe(text);
    expect(new TextDecoder().decode(base32Decode(b32.replaceAll("=", ""))!)).toBe(text);
  });
});

describe("Punycode (RFC 3492 samples)", () => {
  test.each([
    ["ليهمابتكلموشعربي؟", "egbpdaj6bu4bxfgehfvwxn"],
    ["他们为什么不说中文", "ihqwcrb4cv8a8dqg056pqjye"],
    ["Pročprostěnemluvíčesky", "Proprostnemluvesky-uyb24dma41a"],
    ["3年B組金八先生", "3B-ww4c5e180e575a65lsy2b"],
    ["bücher", "bcher-kva"],
  ])("%s", (label, code) => {
    expect(punycodeEncode(label)).toBe(code);
    expect(punycodeDecode(code)).toBe(label);
  });
});

describe("Encoding", () => {
  test.each([
    ["Base64URL encode", "ÿ?>~", "w78_Pn4"],
    ["Base64URL decode", "w78_\nPn4", "ÿ?>~"],
    ["Base64URL decode", "77u_YQ", "\ufeffa"],
    ["Base32 encode", "f", "MY======"],
    ["Base32 decode", "mzxw 6yq=", "foob"],
    ["Text to binary", "Aé", "01000001 11000011 10101001"],
    ["Binary to text", "0100 0001\n01000010", "AB"],
    ["Domain to Punycode", "mail me@Bücher.example.com or münchen", "mail me@xn--bcher-kva.example.com or münchen"],
    ["Punycode to domain", "https://XN--bcher-kva.de/path", "https://bücher.de/path"],
    ["Escape as a C or Java string", 'a\\b"c\n\r\t\u0001', 'a\\\\b\\"c\\n\\r\\t\\001'],
    ["Unescape a C or Java string", "\\u0041\\x42\\103\\n\\q\\\\\\u41", "ABC\nq\\u41"],
    ["Unescape a C or Java string", "\\ud83d", "\ud83d"],
    ["Escape for SQL string", "it's", "it''s"],
    ["Quote as a PowerShell argument", "it’s 'x'", "'it’’s ''x'''"],
    ["Quote as a CSV field", 'say "hi"', '"say ""hi"""'],
    ["Text to Unicode code points", "A😀", "U+0041 U+1F600"],
    ["Unicode code points to text", "U+0041, 0x42 \\u0043 \\u{1F600}", "ABC😀"],
    ["URL query to lines", " https://x.org/p?a=1&b=two+words&c=%26#frag ", "a=1\nb=two words\nc=&"],
    ["Lines to URL query", "a = 1\n\nname only\nq=x y&z", "a=1&name+only=&q=x+y%26z"],
  ])("%s on %j", (label, input, expected) => {
    expect(runLabel(label, input)).toBe(expected);
  });

  test("the escape of every control character is read back by the unescape", () => {
    const all = Array.from({ length: 32 }, (_, i) => String.fromCharCode(i)).join("") + '\\"x';
    expect(runLabel("Unescape a C or Java string", runLabel("Escape as a C or Java string", all))).toBe(all);
  });

  test.each([
    ["Base64URL decode", "a", "Select Base64URL text."],
    ["Base64URL decode", "_w", "Select Base64URL that encodes valid UTF-8 text."],
    ["Base32 decode", "MZ1", "Select Base32 text (A–Z and 2–7)."],
    ["Base32 decode", "74", "Select Base32 that encodes valid UTF-8 text."],
    ["Binary to text", "11000000", "Select binary that encodes valid UTF-8 text."],
    ["Binary to text", "0101", "Select groups of eight 0s and 1s."],
    ["Binary to text", "  ", "Select groups of eight 0s and 1s."],
    ["Punycode to domain", "xn--ü.com", "That isn’t valid Punycode."],
    ["Unicode code points to text", "U+0041 hello", "Select code points such as U+0041 U+1F600."],
    ["Unicode code points to text", "U+D800", "U+D800 isn’t a character."],
    ["Unicode code points to text", "110000", "110000 isn’t a character."],
    ["URL query to lines", "https://x.org/?flag", "Select a URL or query string, such as ?a=1&b=2."],
  ])("%s on %j fails", (label, input, message) => {
    expect(failureOf(label, input)).toBe(message);
  });
});

describe("Numbers", () => {
  test.each([
    [0.1 + 0.2, undefined, "0.3"],
    [1e21, undefined, "1e+21"],
    [2.5, 2, "2.50"],
    [-7, undefined, "-7"],
  ])("format %d with %s decimals", (value, decimals, text) => {
    expect(formatNumber(value, decimals)).toBe(text);
  });

  test.each([
    ["2.345", 2, "2.35"],
    ["-2.345", 2, "-2.35"],
    ["-0.001", 2, "0.00"],
    ["1.005", 2, "1.01"],
    ["0.5", 0, "1"],
    ["9.995", 2, "10.00"],
    ["1234567890123456789012.5", 0, null],
  ] as const)("round %s to %i places", (text, places, result) => {
    expect(roundDecimal(text, places)).toBe(result);
  });

  test.each([
    ["Add thousands separators", "1234567 -12345.678 v1.2345 2026-01-01 12:3456 999 x1234 1234,5", "", "1,234,567 -12,345.678 v1.2345 2026-01-01 12:3456 999 x1234 1234,5"],
    ["Remove thousands separators", "1,234,567 and 12,34", "", "1234567 and 12,34"],
    ["Round numbers…", "2.345 -2.345 -0.001 1.5e3 7 1.2.3", "2", "2.35 -2.35 0.00 1.5e3 7 1.2.3"],
    ["Add to every number…", "9007199254740993", "1", "9007199254740994"],
    ["Add to every number…", "9007199254740993", "0.5", "9007199254740993"],
    ["Add to every number…", "1.25 and 3", "0.1", "1.35 and 3.1"],
    ["Add to every number…", "x-5 -5 1.2.3 10:30 2026-01-01", "1", "x-6 -4 1.2.3 10:30 2026-01-01"],
    ["Add to every number…", "9007199254740991", "1", "9007199254740992"],
    ["Add to every number…", "5", "9007199254740993", "9007199254740998"],
    ["Multiply every number…", "0.1 3 9007199254740993", "3", "0.3 9 27021597764222979"],
    ["Multiply every number…", "9007199254740993", "0.5", "9007199254740993"],
    ["Numbers to words", "1000001 -120 0 15 999999999999999999 1000000000000000000", "", "one million one minus one hundred twenty zero fifteen nine hundred ninety-nine quadrillion nine hundred ninety-nine trillion nine hundred ninety-nine billion nine hundred ninety-nine million nine hundred ninety-nine thousand nine hundred ninety-nine 1000000000000000000"],
    ["Numbers to Roman numerals", "1994 4000 0 -5 3999", "", "MCMXCIV 4000 0 -5 MMMCMXCIX"],
    ["Roman numerals to numbers", "MCMXCIV IIII I XLII", "", "1994 IIII I 42"],
    ["Byte counts to KiB, MiB, GiB", "1536 1048576 1000 10240 123", "", "1.50 KiB 1 MiB 1000 bytes 10 KiB 123"],
    ["Hex colors to rgb()", "#fff #11223380 #12345 #abcdef", "", "rgb(255, 255, 255) rgba(17, 34, 51, 0.5) #12345 rgb(171, 205, 239)"],
    ["rgb() colors to hex", "rgb(255, 0, 16) RGBA(1,2,3,0.5) rgba(1,2,3,50%) rgb(256,0,0) rgba(0,0,0,2)", "", "#ff0010 #01020380 #01020380 rgb(256,0,0) rgba(0,0,0,2)"],
  ])("%s on %j with %j", (label, input, answer, expected) => {
    expect(runLabel(label, input, answer)).toBe(expected);
  });

  test("number statistics", () => {
    expect(runLabel("Number statistics", "1,000 and 2 and 3.5, also -0.5")).toBe(
      "Count: 4\nSum: 1005\nMean: 251.25\nMedian: 2.75\nMinimum: -0.5\nMaximum: 1000\nStandard deviation: 432.293375498631",
    );
  });

  test.each([
    ["Round numbers…", "21", "Enter a number of decimal places from 0 to 20."],
    ["Round numbers…", "-1", "Enter a number of decimal places from 0 to 20."],
    ["Add to every number…", " ", "Enter a number."],
    ["Multiply every number…", "two", "Enter a number."],
  ])("%s with %j fails", (label, answer, message) => {
    expect(failureOf(label, "1", answer)).toBe(message);
  });

  test("statistics of a text without numbers fail", () => {
    expect(failureOf("Number statistics", "v1.2.3 and 10:30")).toBe("No numbers found.");
  });
});

describe("Dates and times", () => {
  test.each([
    ["ISO dates to readable dates", "2026-03-05T14:07:09+0100", "", "March 5, 2026 2:07 PM +01:00"],
    ["ISO dates to readable dates", "2026-03-05 00:30Z and 2026-02-30 and 2026-01-01T24:00", "", "March 5, 2026 12:30 AM UTC and 2026-02-30 and 2026-01-01T24:00"],
    ["ISO dates to readable dates", "on 2024-02-29.", "", "on February 29, 2024."],
    ["Add days to dates…", "from 2026-01-31 to 2024-02-28", "30", "from 2026-03-02 to 2024-03-29"],
    ["Add days to dates…", "2026-01-01", "-1", "2025-12-31"],
    ["Days between dates", "2026-01-01 and 2026-01-02", "", "2026-01-01 to 2026-01-02: 1 day (0.1 weeks)"],
    ["Days between dates", "2026-03-01 2026-01-01 2026-01-01", "", "2026-03-01 to 2026-01-01: -59 days (-8.4 weeks)\n2026-01-01 to 2026-01-01: 0 days (0 weeks)"],
  ])("%s on %j", (label, input, answer, expected) => {
    expect(runLabel(label, input, answer)).toBe(expected);
  });

  test.each([
    ["Add days to dates…", "2026-02-30", "1", "2026-2-30 isn’t a real date."],
    ["Add days to dates…", "none", "1", "Select a date written as YYYY-MM-DD."],
    ["Add days to dates…", "2026-01-01", "1.5", "Enter a whole number of days, such as 30 or -7."],
    ["Days between dates", "2026-01-01", "", "Select two dates written as YYYY-MM-DD."],
  ])("%s on %j fails", (label, input, answer, message) => {
    expect(failureOf(label, input, answer)).toBe(message);
  });

  test("inserted times", () => {
    expect(utcIsoDateTime(new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 678)))).toBe("2026-01-02T03:04:05Z");
    expect(localTime(new Date(2026, 0, 1, 0, 5))).toBe("12:05 AM");
    expect(localTime(new Date(2026, 0, 1, 13, 30))).toBe("1:30 PM");
    expect(runLabel("Insert Unix time", "")).toMatch(/^\d{10}$/);
    expect(runLabel("Insert ISO date", "")).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });
});
