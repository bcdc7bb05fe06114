// The page-side scripts the shell injects, run against a fake window and a fake fetch.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it, vi } from "vitest";

function load<T>(file: string, name: string): T {
  const source = readFileSync(fileURLToPath(new URL(file, import.meta.url)), "utf8");
  return new Function(`${source}\nreturn ${name};`)() as T;
}

type Invoke = (command: string, payload?: unknown, options?: { headers?: Record<string, string> }) => Promise<unknown>;
type FakeWindow = Record<string, any>;

const installBridge = load<(win: FakeWindow, token: string) => void>("./bridge/bridge.js", "installBridge");
const installDialogs = load<(win: FakeWindow) => void>("./services/dialog.js", "installDialogs");

function reply(status: number, body: string) {
  return { ok: status >= 200 && status < 300, status, text: async () => body };
}

function bridgeWindow(answer = reply(200, "null")) {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => answer);
  const win: FakeWindow = { fetch };
  installBridge(win, "t0ken");
  return { win, fetch, invoke: win.__VELMORA__.invoke as Invoke };
}

describe("the shell bridge", () => {
  it.each([
    ["plugin:dialog|save", { options: { defaultPath: "a.srt" } }, '{"options":{"defaultPath":"a.srt"}}', "application/json"],
    ["plugin:dialog|message", undefined, "{}", "application/json"],
    ["plugin:dialog|confirm", null, "null", "application/json"],
  ])("posts %s as JSON to the reserved path", async (command, payload, body, type) => {
    const { fetch, invoke } = bridgeWindow();
    await invoke(command, payload);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("/__shell/ipc/" + encodeURIComponent(command));
    expect(init.method).toBe("POST");
    expect(init.body).toBe(body);
    expect((init.headers as Record<string, string>)["content-type"]).toBe(type);
  });

  it("sends bytes raw with the page's headers and the token", async () => {
    const { fetch, invoke } = bridgeWindow();
    const bytes = new Uint8Array([0, 254, 255]);
    await invoke("plugin:fs|write_file", bytes, { headers: { path: "%2Ftmp%2Fa.txt" } });
    const init = fetch.mock.calls[0][1];
    expect(init.body).toBe(bytes);
    expect(init.headers).toEqual({
      path: "%2Ftmp%2Fa.txt",
      "content-type": "application/octet-stream",
      "x-shell-token": "t0ken",
    });
  });

  it("keeps the token even if the page's headers try to set it", async () => {
    const { fetch, invoke } = bridgeWindow();
    await invoke("plugin:fs|write_file", new ArrayBuffer(1), { headers: { "x-shell-token": "forged" } });
    expect((fetch.mock.calls[0][1].headers as Record<string, string>)["x-shell-token"]).toBe("t0ken");
  });

  it.each([
    [reply(200, '"/home/u/a.srt"'), "/home/u/a.srt"],
    [reply(200, "true"), true],
    [reply(200, "null"), null],
    [reply(200, ""), null],
  ])("resolves with the command's result", async (answer, expected) => {
    const { invoke } = bridgeWindow(answer);
    await expect(invoke("plugin:dialog|save", {})).resolves.toEqual(expected);
  });

  it.each([
    "Command plugin:dialog|open not allowed by ACL",
    "forbidden path: /tmp/b.txt",
    "failed to write bytes to file at path: /x with error: Permission denied (os error 13)",
  ])("rejects with the plain error text %s", async (text) => {
    const { invoke } = bridgeWindow(reply(400, text));
    const error = await invoke("plugin:fs|write_file", new Uint8Array(1)).catch((e: unknown) => e);
    expect(error).toBe(text);
  });

  it("rejects with text when the request itself fails", async () => {
    const win: FakeWindow = { fetch: vi.fn(async () => { throw new TypeError("Load failed"); }) };
    installBridge(win, "t");
    await expect(win.__VELMORA__.invoke("plugin:dialog|save", {})).rejects.toBe("Load failed");
  });

  it("cannot be replaced by the page and hides its token", () => {
    const { win } = bridgeWindow();
    const before = win.__VELMORA__;
    expect(() => { "use strict"; win.__VELMORA__ = {}; }).toThrow();
    expect(win.__VELMORA__).toBe(before);
    expect(JSON.stringify(Object.getOwnPropertyNames(before))).not.toContain("t0ken");
    expect(Object.isFrozen(before)).toBe(true);
  });
});

function dialogWindow(invoke: Invoke) {
  const win: FakeWindow = { __VELMORA__: { invoke } };
  installDialogs(win);
  return win;
}

describe("alert and confirm", () => {
  it("alert sends the message and returns at once without a value", () => {
    let settled = false;
    const invoke = vi.fn(() => new Promise(() => {}).finally(() => { settled = true; }));
    const win = dialogWindow(invoke);
    expect(win.alert("Saved")).toBeUndefined();
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|message", { message: "Saved" }, undefined);
    expect(settled).toBe(false);
  });

  it.each([[42, "42"], [{ toString: () => "custom" }, "custom"], ["", ""]])(
    "alert converts %s to text", (value, text) => {
      const invoke = vi.fn(async () => null);
      dialogWindow(invoke).alert(value);
      expect(invoke).toHaveBeenCalledWith("plugin:dialog|message", { message: text }, undefined);
    });

  it("alert swallows a refusal", async () => {
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    const win = dialogWindow(vi.fn(async () => { throw "Command plugin:dialog|message not allowed by ACL"; }));
    win.alert("x");
    await new Promise((r) => setTimeout(r, 10));
    process.off("unhandledRejection", unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });

  it("alert without an argument throws before sending", () => {
    const invoke = vi.fn(async () => null);
    const win = dialogWindow(invoke);
    expect(() => win.alert()).toThrow(TypeError);
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([true, false])("confirm resolves to the user's answer %s", async (answer) => {
    const invoke = vi.fn(async () => answer);
    const result = dialogWindow(invoke).confirm("Delete this job?");
    expect(result).toBeInstanceOf(Promise);
    await expect(result).resolves.toBe(answer);
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|confirm", { message: "Delete this job?" }, undefined);
  });

  it("confirm passes on the command's error", async () => {
    const win = dialogWindow(vi.fn(async () => { throw "Command plugin:dialog|confirm not allowed by ACL"; }));
    await expect(win.confirm("x")).rejects.toBe("Command plugin:dialog|confirm not allowed by ACL");
  });

  it("confirm without an argument is a rejected promise, and nothing is sent", async () => {
    const invoke = vi.fn(async () => true);
    const win = dialogWindow(invoke);
    let result: Promise<unknown> | undefined;
    expect(() => { result = win.confirm(); }).not.toThrow();
    await expect(result).rejects.toBeInstanceOf(TypeError);
    expect(invoke).not.toHaveBeenCalled();
  });
});
