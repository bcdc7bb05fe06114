import { defineConfig } from "@playwright/test";

// Browser tests run Debian's Chromium against the production build and a real server,
// both on loopback ports of their own. One worker: some tests stop and restart the server.
export default defineConfig({
  testDir: "tests/e2e/browser",
  testMatch: "**/*.test.ts",
  workers: 1,
  fullyParallel: false,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  reporter: [["list"]],
  outputDir: "test-results",
  use: {
    browserName: "chromium",
    headless: true,
    locale: "en-US",
    timezoneId: "UTC",
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
  },
});
