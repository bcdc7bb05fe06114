import { expect, test } from "./fixtures";

test("a stopped server disconnects after three failed checks, and a restarted one reconnects", async ({
  page, ui, server, connectTo,
}) => {
  await page.clock.install();
  await page.goto(ui + "/meetings/7/voting");
  await connectTo(page, server.url);
  await expect(page.getByRole("heading", { level: 1, name: "Voting Panel" })).toBeVisible();

  await server.stop();
  for (let check = 1; check <= 3; check++) {
    const failed = page.waitForEvent("requestfailed", (r) => r.url() === `${server.url}/api/health`);
    await page.clock.fastForward(15_000);
    await failed;
    if (check < 3) await expect(page.getByText("Connected", { exact: true })).toBeVisible();
  }
  // Back on the connect screen with the stored URL; the immediate retry failed quietly.
  const field = page.getByLabel("Server URL");
  await expect(field).toHaveValue(server.url);
  await expect(page.getByRole("alert")).toHaveCount(0);
  await expect(page).toHaveURL(ui + "/meetings/7/voting");

  await server.start();
  await page.getByRole("button", { name: "Connect" }).click();
  await expect(page.getByText("Connected", { exact: true })).toBeVisible();
  await expect(page.getByRole("heading", { level: 1, name: "Voting Panel" })).toBeVisible();
});

test("two failed checks and a good one keep the connection", async ({ page, ui, server, connectTo }) => {
  await page.clock.install();
  await page.goto(ui + "/");
  await connectTo(page, server.url);

  await server.stop();
  for (let check = 1; check <= 2; check++) {
    const failed = page.waitForEvent("requestfailed", (r) => r.url() === `${server.url}/api/health`);
    await page.clock.fastForward(15_000);
    await failed;
  }
  await server.start();
  const answered = page.waitForResponse(`${server.url}/api/health`);
  await page.clock.fastForward(15_000);
  expect((await answered).ok()).toBe(true);

  await server.stop();
  for (let check = 1; check <= 2; check++) {
    const failed = page.waitForEvent("requestfailed", (r) => r.url() === `${server.url}/api/health`);
    await page.clock.fastForward(15_000);
    await failed;
  }
  await expect(page.getByText("Connected", { exact: true })).toBeVisible();
  await server.start();
});
