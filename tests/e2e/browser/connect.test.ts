import { expect, test } from "./fixtures";
import { freePort } from "./serverProcess";

const FAILED = "Could not connect. Check the server URL and ensure the backend is running.";

test.describe("connect screen", () => {
  test("shows its texts and holds the button back while the field is empty", async ({ page, ui }) => {
    const sent: string[] = [];
    page.on("request", (request) => {
      if (!request.url().startsWith(ui)) sent.push(request.url());
    });
    await page.goto(ui + "/");
    await expect(page.getByRole("heading", { name: "Quorvel" })).toBeVisible();
    await expect(page.getByText("Connect to a backend server to begin transcribing")).toBeVisible();
    await expect(page.getByText("The backend server handles all GPU processing.")).toBeVisible();
    await expect(page.getByText("This client connects to it over the network.")).toBeVisible();
    const field = page.getByLabel("Server URL");
    const button = page.getByRole("button", { name: "Connect" });
    await expect(field).toHaveValue("http://");
    await expect(field).toHaveAttribute("placeholder", "http://localhost:8765");
    await expect(button).toBeEnabled();

    await field.fill("");
    await expect(button).toBeDisabled();
    await field.press("Enter");
    await expect(page.getByRole("alert")).toHaveCount(0);
    expect(sent).toEqual([]);
  });

  test("a failed connect shows the connection message", async ({ page, ui }) => {
    const nobody = await freePort();
    await page.goto(ui + "/");
    await page.getByLabel("Server URL").fill(`http://127.0.0.1:${nobody}`);
    await page.getByRole("button", { name: "Connect" }).click();
    await expect(page.getByRole("alert")).toHaveText(FAILED);
    await expect(page.getByRole("button", { name: "Connect" })).toBeEnabled();
  });

  test("a successful connect opens the frame on / with the server's platform", async ({
    page, ui, server, connectTo,
  }) => {
    const info = (await (await fetch(`${server.url}/api/health`)).json()) as {
      system: { platform: string };
    };
    await page.goto(ui + "/");
    await connectTo(page, server.url + "/");
    await expect(page).toHaveURL(ui + "/");
    await expect(page.getByRole("heading", { level: 1, name: "Transcribe" })).toBeVisible();
    await expect(page.locator("aside").getByText(info.system.platform, { exact: true })).toBeVisible();
    // The trailing "/" was dropped before the URL was stored.
    const stored = await page.evaluate(() => localStorage.getItem("quorvel"));
    expect(JSON.parse(stored!).state.serverUrl).toBe(server.url);
  });

  test("the stored URL survives a reload and connects by itself", async ({
    page, ui, server, connectTo,
  }) => {
    await page.goto(ui + "/");
    await connectTo(page, server.url);
    await page.reload();
    await expect(page.getByText("Connected", { exact: true })).toBeVisible();
    await expect(page.getByRole("heading", { level: 1, name: "Transcribe" })).toBeVisible();
  });
});
