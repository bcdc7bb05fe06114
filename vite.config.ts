import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("./ui", import.meta.url));

export default defineConfig({
  root: uiRoot,
  base: "/",
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    // The shell serves every file from its own table in-process, so a page group's shared
    // chunks cost nothing to fetch when the group's module asks for them; listing them ahead in
    // the main script for preloading would only make it larger.
    modulePreload: false,
    assetsInlineLimit: 0,
  },
  test: {
    root: ".",
    environment: "jsdom",
    include: ["ui/**/*.test.{ts,tsx}", "src/**/*.test.{ts,js}"],
    setupFiles: ["ui/test/setup.ts"],
    // A loaded or two-core machine runs the page tests several times slower than a quiet one.
    testTimeout: 20000,
  },
});
