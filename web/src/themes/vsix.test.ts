import { constants, deflateRawSync, inflateRawSync } from "node:zlib";
import { describe, expect, test } from "vitest";
import { zip } from "../testing/zipArchive";
import { damaged, inflateRaw, noThemes, notVsix, readThemePackage, ThemePackage, tooManyThemes, unreadablePacking } from "./vsix";

const manifest = (themes: unknown[]) => JSON.stringify({ name: "x", contributes: { themes } });
const darkTheme = JSON.stringify({ name: "Own name", colors: { "editor.background": "#101010" } });
const lightTheme = '// a comment\n{"colors": {"editor.background": "#fafafa",},}';

describe("theme packages", () => {
  test("stored and deflated entries, labels from the label table, the interface kind", async () => {
    const bytes = zip([
      { name: "extension/package.json", data: manifest([
        { label: "%dark%", uiTheme: "vs-dark", path: "./themes/dark.json" },
        { label: " %light% ", uiTheme: "vs", path: "themes/light.json" },
      ]) },
      { name: "extension/package.nls.json", data: '{"dark": " Night ", "light": "Day"}', method: 0 },
      { name: "extension/themes/dark.json", data: darkTheme, method: 0 },
      { name: "extension/themes/light.json", data: lightTheme },
    ]);
    const themes = await readThemePackage(bytes);
    expect(themes.map((t) => [t.name, t.base, t.colors.base])).toEqual([
      ["Night", "dark", "#101010"],
      ["Day", "light", "#fafafa"],
    ]);
  });

  test("a later entry of the same name replaces an earlier one; a missing label keeps the theme's name", async () => {
    const bytes = zip([
      { name: "extension/package.json", data: manifest([]) },
      { name: "extension/package.json", data: manifest([{ label: "%none%", path: "./t.json" }]) },
      { name: "extension/t.json", data: darkTheme },
    ]);
    const themes = await readThemePackage(bytes);
    expect(themes.map((t) => t.name)).toEqual(["Own name"]);
  });

  test("an entry name that starts with a byte-order mark keeps it", async () => {
    const archive = new ThemePackage(zip([{ name: "\uFEFFextension/package.json", data: "x", method: 0 }]));
    expect(archive.has("\uFEFFextension/package.json")).toBe(true);
    expect(archive.has("extension/package.json")).toBe(false);
  });

  test("includes resolve inside the archive", async () => {
    const bytes = zip([
      { name: "extension/package.json", data: manifest([{ path: "./themes/a.json" }]) },
      { name: "extension/themes/a.json", data: '{"include": "../common/base.json", "colors": {"editor.foreground": "#eeeeee"}}' },
      { name: "extension/common/base.json", data: '{"type": "dark", "colors": {"editor.background": "#222222"}}' },
    ]);
    const [theme] = await readThemePackage(bytes);
    expect(theme!.colors).toMatchObject({ base: "#222222", text: "#eeeeee" });
  });

  test("a package that lists one theme 400 times brings it once", async () => {
    const entry = { label: "Same", uiTheme: "vs-dark", path: "./t.json" };
    const bytes = zip([
      { name: "extension/package.json", data: manifest([...Array.from({ length: 400 }, () => entry), { ...entry, path: "t.json" }, { ...entry, label: "Other" }]) },
      { name: "extension/t.json", data: darkTheme },
    ]);
    expect(bytes.length).toBeLessThan(16 * 1024);
    const themes = await readThemePackage(bytes);
    expect(themes.map((t) => t.name)).toEqual(["Same", "Other"]);
  });

  test("a package with more than 300 distinct themes is refused before any is read", async () => {
    const entries = (count: number) => Array.from({ length: count }, (_, i) => ({ label: `T${i}`, path: "./t.json" }));
    const withThemes = (count: number) => zip([{ name: "extension/package.json", data: manifest(entries(count)) }, { name: "extension/t.json", data: darkTheme }]);
    expect((await readThemePackage(withThemes(300))).length).toBe(300);
    await expect(readThemePackage(withThemes(301))).rejects.toBe(tooManyThemes);
    await expect(readThemePackage(zip([{ name: "extension/package.json", data: manifest(entries(301)) }]))).rejects.toBe(tooManyThemes);
  });

  test.each([
    ["no end record", new TextEncoder().encode("not a zip at all, really not"), notVsix],
    ["no manifest", zip([{ name: "extension/readme.md", data: "hi" }]), notVsix],
    ["a broken manifest", zip([{ name: "extension/package.json", data: "{" }]), damaged],
    ["no themes", zip([{ name: "extension/package.json", data: "{}" }]), noThemes],
    ["an empty theme list", zip([{ name: "extension/package.json", data: manifest([{ label: "no path" }]) }]), noThemes],
    ["method 12", zip([{ name: "extension/package.json", data: "{}", method: 12 }]), unreadablePacking],
  ])("%s fails", async (_, bytes, message) => {
    await expect(readThemePackage(bytes)).rejects.toBe(message);
  });

  test("headers and data past the end are damaged", async () => {
    const good = zip([{ name: "extension/package.json", data: manifest([{ path: "./t.json" }]) }, { name: "extension/t.json", data: darkTheme }]);
    const view = new DataView(good.buffer);
    const end = good.length - 22;
    // The central directory said to start past the data.
    const far = good.slice();
    new DataView(far.buffer).setUint32(end + 16, good.length, true);
    expect(() => new ThemePackage(far)).toThrow(damaged);
    // An entry whose name runs past the end.
    const longName = good.slice();
    new DataView(longName.buffer).setUint16(view.getUint32(end + 16, true) + 28, 0xffff, true);
    expect(() => new ThemePackage(longName)).toThrow(damaged);
    // Data cut off: the last entry's compressed size runs past the end.
    const cut = good.slice();
    const cutView = new DataView(cut.buffer);
    const second = cutView.getUint32(end + 16, true) + 46 + "extension/package.json".length;
    cutView.setUint32(second + 20, 1 << 30, true);
    await expect(new ThemePackage(cut).read("extension/t.json")).rejects.toBe(damaged);
    // A local header offset that points nowhere.
    const lost = good.slice();
    new DataView(lost.buffer).setUint32(second + 42, good.length - 10, true);
    await expect(new ThemePackage(lost).read("extension/t.json")).rejects.toBe(damaged);
  });

  test("a stream without its final block is damaged", async () => {
    const stream = new Uint8Array(deflateRawSync(new TextEncoder().encode("x".repeat(100000))));
    await expect(inflateRaw(stream.subarray(0, stream.length - 4), 1 << 20)).rejects.toBe(damaged);
    expect((await inflateRaw(stream, 1 << 20)).length).toBe(100000);
  });

  test("an entry that inflates past 16 MiB is refused quickly", async () => {
    // 200 MiB of zeros as raw deflate: one flushed MiB over and over, then an empty final block.
    const mebibyte = deflateRawSync(new Uint8Array(1024 * 1024), { finishFlush: constants.Z_SYNC_FLUSH });
    const bomb = new Uint8Array(Buffer.concat([...Array<Buffer>(200).fill(mebibyte), deflateRawSync(new Uint8Array(0))]));
    expect(inflateRawSync(bomb).length).toBe(200 * 1024 * 1024);
    expect(bomb.length).toBeLessThan(256 * 1024);
    const bytes = zip([{ name: "extension/package.json", data: bomb, method: 0 }]);
    // Stored as method 0 the bytes are the deflate stream itself; mark it deflated.
    const view = new DataView(bytes.buffer);
    const centralAt = view.getUint32(bytes.length - 22 + 16, true);
    view.setUint16(centralAt + 10, 8, true);
    const started = performance.now();
    await expect(readThemePackage(bytes)).rejects.toBe(damaged);
    expect(performance.now() - started).toBeLessThan(3000);
  });
});
