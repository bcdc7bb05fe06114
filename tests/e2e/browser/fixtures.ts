import { test as base, expect, type Page } from "@playwright/test";
import { fileURLToPath } from "node:url";
import { ServerProcess } from "./serverProcess";
import { startStaticServer } from "./staticServer.mjs";

const DIST = fileURLToPath(new URL("../../../dist", import.meta.url));

export const test = base.extend<
  { connectTo: (page: Page, serverUrl: string) => Promise<void> },
  { ui: string; server: ServerProcess }
>({
  ui: [
    async ({}, use) => {
      const site = await startStaticServer(DIST);
      await use(site.url);
      await site.close();
    },
    { scope: "worker" },
  ],
  server: [
    async ({}, use) => {
      const server = await ServerProcess.create();
      await use(server);
      await server.dispose();
    },
    { scope: "worker" },
  ],
  connectTo: async ({}, use) => {
    await use(async (page, serverUrl) => {
      const field = page.getByLabel("Server URL");
      await field.fill(serverUrl);
      await page.getByRole("button", { name: "Connect" }).click();
      await expect(page.getByText("Connected", { exact: true })).toBeVisible();
    });
  },
});

export { expect };
