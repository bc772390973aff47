import { afterAll, describe, expect, test } from "vitest";
import { collator, pinCollationLocale, withoutPosixVariant } from "./collation";

afterAll(() => pinCollationLocale(undefined));

describe("collation", () => {
  test.each([
    ["en-US-u-va-posix", "en-US"],
    ["en-US-u-co-phonebk-va-posix", "en-US-u-co-phonebk"],
    ["en-US-u-va-posix-kn", "en-US-u-kn"],
    ["EN-us-U-VA-POSIX", "EN-us"],
    ["en-US-posix", "en-US"],
    ["en-US", "en-US"],
    ["de-DE-u-co-phonebk", "de-DE-u-co-phonebk"],
    ["en-US-u-va-posix-x-posix", "en-US-x-posix"],
    ["sl-rozaj-biske", "sl-rozaj-biske"],
  ])("%s without the POSIX variant is %s", (tag, expected) => {
    expect(withoutPosixVariant(tag)).toBe(expected);
  });

  test("labels sort case- and accent-insensitively under a POSIX locale", () => {
    pinCollationLocale("en-US-u-va-posix");
    const names = ["banana", "Cherry", "apple", "Émile", "Apple", "item10", "item9", "edgar"];
    expect([...names].sort(collator("labels").compare)).toEqual(["apple", "Apple", "banana", "Cherry", "edgar", "Émile", "item9", "item10"]);
    expect(collator("accent").compare("a", "A")).toBe(0);
    expect(collator("base").compare("é", "E")).toBe(0);
    // The rules that keep case still follow the locale as it is.
    expect(collator("plain").resolvedOptions().locale).toBe("en-US-u-va-posix");
  });
});
