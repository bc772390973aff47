// The page's lint: ESLint's and typescript-eslint's recommended rules, with
// type information, in the project's own habits. `make test` runs it; a
// finding fails the run.
import js from "@eslint/js";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "eslint.config.js"] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: {
      eqeqeq: ["error", "always", { null: "ignore" }],
      "no-var": "error",
      "prefer-const": "error",
      "@typescript-eslint/consistent-type-imports": ["error", { fixStyle: "inline-type-imports" }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      // A failure is the user's sentence: commands throw and reject with plain strings.
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/prefer-promise-reject-errors": "off",
      // User operations are async by contract, whether or not they wait for anything.
      "@typescript-eslint/require-await": "off",
      // Non-null marks after lookups and index reads stay as written.
      "@typescript-eslint/no-unnecessary-type-assertion": "off",
    },
  },
  {
    // The script the shell injects into every page: a plain script, not a
    // module, whose upper-case names the shell fills in when it injects it.
    files: ["src/shell/bridgeScript.js"],
    extends: [tseslint.configs.disableTypeChecked],
    languageOptions: {
      sourceType: "script",
      globals: {
        window: "readonly",
        console: "readonly",
        __LABEL__: "readonly",
        __KEY__: "readonly",
        __RAW_BODY__: "readonly",
        __ROUTE__: "readonly",
        __KEY_HEADER__: "readonly",
      },
    },
  },
  {
    // Tests keep a prototype's own method to put it back afterwards.
    files: ["**/*.test.ts"],
    rules: { "@typescript-eslint/unbound-method": "off" },
  },
);
