// The built-in themes: the four base themes of the style sheet and the named
// themes defined over them.

import { colorKeys, type ColorMap } from "./colors";

export const baseThemes = ["dark", "light", "soft", "contrast"] as const;
export type BaseTheme = (typeof baseThemes)[number];
export const isBaseTheme = (id: unknown): id is BaseTheme => typeof id === "string" && (baseThemes as readonly string[]).includes(id);

export const baseLabels: Record<BaseTheme, string> = {
  dark: "Dark",
  light: "Light",
  soft: "Soft Light",
  contrast: "High Contrast",
};

/** Base, text and accent of each base theme, for swatches and defaults. */
export const baseSwatches: Record<BaseTheme, { base: string; text: string; accent: string }> = {
  dark: { base: "#11151d", text: "#e5edf6", accent: "#6ce3d5" },
  light: { base: "#f7f9fc", text: "#1b2635", accent: "#006c62" },
  soft: { base: "#f4f3ee", text: "#3a3a38", accent: "#2f6f68" },
  contrast: { base: "#000000", text: "#ffffff", accent: "#76fff0" },
};

export interface ThemeRecord {
  id: string;
  name: string;
  base: BaseTheme;
  colors: ColorMap;
  credit?: string;
}

function named(id: string, name: string, base: BaseTheme, credit: string, values: string): ThemeRecord {
  const list = values.trim().split(/\s+/);
  const colors: ColorMap = {};
  colorKeys.forEach((key, i) => {
    colors[key] = list[i]!;
  });
  return { id, name, base, colors, credit };
}

const solarized = "Solarized by Ethan Schoonover (MIT License)";

/** The named themes, in their table order. */
export const namedThemes: readonly ThemeRecord[] = [
  named("dracula", "Dracula", "dark", "Dracula by Zeno Rocha and contributors (MIT License)", `
    #282a36 #21222c #343746 #44475a #191a21 #f8f8f2 #a0a6c7 #bd93f9 #44475a #44475a75 #f8f8f2 #282a36 #6272a4
    #282a36 #191a21 #f8f8f2 #ffb86c55 #4b4e63 #50fa7b26 #ff555533 #ff79c6 #f1fa8c #bd93f9 #50fa7b #8be9fd #6272a4`),
  named("monokai", "Monokai", "dark", "Monokai colors after Wimer Hazenberg's scheme (MIT License)", `
    #272822 #1e1f1c #414339 #3e3d32 #414339 #f8f8f2 #a59f85 #a6e22e #878b9180 #3e3d32 #f8f8f0 #272822 #90908a
    #272822 #414339 #f8f8f2 #ffe79240 #464741 #a6e22e26 #f9267233 #f92672 #e6db74 #ae81ff #a6e22e #66d9ef #88846f`),
  named("solarized-dark", "Solarized Dark", "dark", solarized, `
    #002b36 #00212b #073642 #0d4351 #08404f #93a1a1 #839496 #2aa198 #274642 #073642 #d30102 #002b36 #586e75
    #002b36 #00212b #93a1a1 #b5890055 #2b4d55 #85990026 #dc322f33 #859900 #2aa198 #d33682 #268bd2 #b58900 #586e75`),
  named("solarized-light", "Solarized Light", "light", solarized, `
    #fdf6e3 #eee8d5 #fffbf0 #e4ddc8 #d3cbb7 #586e75 #657b83 #268bd2 #eee8d5 #eee8d5 #657b83 #fdf6e3 #93a1a1
    #fdf6e3 #eee8d5 #586e75 #b5890040 #d3cbb7 #85990026 #dc322f26 #859900 #2aa198 #d33682 #268bd2 #b58900 #93a1a1`),
  named("one-dark", "One Dark", "dark", "One Dark colors after the Atom editor's theme by GitHub Inc. (MIT License)", `
    #282c34 #21252b #1d1f23 #2c313a #181a1f #abb2bf #7f848e #528bff #3e4451 #2c313c #528bff #282c34 #636d83
    #282c34 #21252b #9da5b4 #d19a6640 #3b4048 #98c37926 #e06c7533 #c678dd #98c379 #d19a66 #61afef #e5c07b #7f848e`),
  named("nord", "Nord", "dark", "Nord by Arctic Ice Studio and Sven Greb (MIT License)", `
    #2e3440 #3b4252 #3b4252 #434c5e #4c566a #d8dee9 #a3acbd #88c0d0 #434c5e #3b4252 #d8dee9 #2e3440 #4c566a
    #2e3440 #3b4252 #d8dee9 #88c0d044 #4c566a #a3be8c26 #bf616a33 #81a1c1 #a3be8c #b48ead #88c0d0 #8fbcbb #7b88a1`),
  named("gruvbox", "Gruvbox Dark", "dark", "Gruvbox by Pavel Pertsev (MIT License)", `
    #282828 #1d2021 #3c3836 #504945 #3c3836 #ebdbb2 #a89984 #fe8019 #504945 #3c3836 #ebdbb2 #282828 #7c6f64
    #282828 #1d2021 #d5c4a1 #fabd2f40 #504945 #b8bb2626 #fb493433 #fb4934 #b8bb26 #d3869b #8ec07c #fabd2f #928374`),
];

/** Each distinct credit line once, in table order (for the About dialog). */
export function creditLines(): string[] {
  return [...new Set(namedThemes.map((t) => t.credit!))];
}
