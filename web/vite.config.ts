import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

export default defineConfig({
  base: "/",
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
