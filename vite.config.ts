import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("./ui", import.meta.url));

export default defineConfig({
  root: uiRoot,
  base: "/",
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    // The shell serves every file from its own table; no module preload polyfill is needed.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    root: ".",
    environment: "jsdom",
    include: ["ui/**/*.test.{ts,tsx}", "src/**/*.test.{ts,js}"],
    setupFiles: ["ui/test/setup.ts"],
  },
});
