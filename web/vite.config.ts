import { resolve } from "node:path";
import { build as bundle } from "esbuild";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The script engine's host program is a bundle of its own, handed to the
// worker as text: it runs inside the engine, not as a module of the page.
function scriptHost(): Plugin {
  const id = "virtual:editor-script-host";
  return {
    name: "editor-script-host",
    resolveId: (source) => (source === id ? `\0${id}` : undefined),
    async load(loading) {
      if (loading !== `\0${id}`) return undefined;
      const built = await bundle({
        entryPoints: [resolve(__dirname, "src/scripts/host/program.ts")],
        bundle: true,
        write: false,
        format: "iife",
        target: "es2020",
        legalComments: "none",
        metafile: true,
      });
      for (const input of Object.keys(built.metafile.inputs)) this.addWatchFile(resolve(__dirname, input));
      return `export default ${JSON.stringify(built.outputFiles[0]!.text)};`;
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [scriptHost()],
  worker: {
    format: "es",
    plugins: () => [scriptHost()],
    // One file per worker: the script engine's WebAssembly stays inside its worker's chunk.
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    rollupOptions: {
      // The page interface is an entry of its own so that its exports stay;
      // the end-to-end tests import it into the running page.
      preserveEntrySignatures: "exports-only",
      input: {
        main: resolve(__dirname, "index.html"),
        frame: resolve(__dirname, "src/pageApi.ts"),
        whatsNew: resolve(__dirname, "whats-new.html"),
      },
      output: {
        entryFileNames: (chunk) => (chunk.name === "frame" ? "assets/frame.js" : "assets/[name]-[hash].js"),
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.ts"],
  },
});
