// The lint of every script in the tree: the recommended JavaScript and TypeScript rules, and
// the two boundaries the UI's layout depends on: the store library stays inside ui/api/store/,
// and only ui/api/ talks to the network.

import js from "@eslint/js";
import tseslint from "typescript-eslint";

const STORE_MESSAGE = "Read and change the store through useAppStore (ui/api/useAppStore.ts).";
const NETWORK_MESSAGE = "Talk to the server through apiClient (ui/api/ApiClient.ts).";

// TypeScript knows its globals; plain scripts name theirs here. The hand-run benchmarks and the
// browser tests' helpers run in Node and hand callbacks to a page.
const readonly = (names) => Object.fromEntries(names.map((name) => [name, "readonly"]));
const NODE = readonly(["console", "process", "URL", "setTimeout"]);
const PAGE = readonly([
  "window", "document", "console", "history", "localStorage", "performance", "fetch", "URL",
  "setTimeout", "requestAnimationFrame", "queueMicrotask", "dispatchEvent", "MessageChannel",
  "PerformanceObserver", "Event", "PopStateEvent", "HTMLInputElement", "HTMLTextAreaElement",
]);

export default tseslint.config(
  { ignores: ["dist/", "build/", "node_modules/", "test-results/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    rules: {
      // A leading underscore marks a parameter a signature needs but the body does not, and
      // a rest copy drops the keys named beside it on purpose.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
    },
  },
  {
    files: ["ui/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          paths: [{ name: "zustand", message: STORE_MESSAGE }],
          patterns: [{ group: ["zustand/*"], message: STORE_MESSAGE }],
        },
      ],
      "no-restricted-globals": [
        "error",
        { name: "fetch", message: NETWORK_MESSAGE },
        { name: "WebSocket", message: NETWORK_MESSAGE },
      ],
      "no-restricted-properties": [
        "error",
        { object: "window", property: "fetch", message: NETWORK_MESSAGE },
        { object: "globalThis", property: "fetch", message: NETWORK_MESSAGE },
      ],
    },
  },
  {
    files: ["ui/api/store/**/*.ts"],
    rules: { "no-restricted-imports": "off" },
  },
  {
    files: ["ui/api/**/*.ts"],
    rules: { "no-restricted-globals": "off", "no-restricted-properties": "off" },
  },
  {
    // The shell injects these as classic scripts and calls the one function each defines.
    files: ["src/**/*.js"],
    languageOptions: { sourceType: "script" },
    rules: {
      "@typescript-eslint/no-unused-vars": [
        "error",
        { vars: "local", argsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
    },
  },
  {
    // The page scripts are untyped, so their tests' fake windows and events take any shape.
    files: ["src/**/*.test.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    files: ["bench/**/*.mjs", "tests/e2e/**/*.{js,mjs}"],
    languageOptions: { globals: { ...NODE, ...PAGE } },
  },
  {
    // Playwright reads a fixture's dependencies from its first parameter's pattern, so a
    // fixture that needs none must say `{}`.
    files: ["tests/e2e/**/*.ts"],
    rules: { "no-empty-pattern": "off" },
  },
);
