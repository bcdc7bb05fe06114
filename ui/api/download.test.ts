import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeFetch } from "../test/fakeFetch";
import { ApiClient } from "./ApiClient";

const URL_OF_FILE = "http://127.0.0.1:8765/api/jobs/j1/download/";
const BYTES = new Uint8Array([1, 2, 3, 250]);

interface BridgeCall {
  command: string;
  payload: unknown;
  options?: { headers?: Record<string, string> };
}

function installBridge(answer: (call: BridgeCall) => unknown) {
  const calls: BridgeCall[] = [];
  window.__VELMORA__ = {
    invoke: vi.fn(async (command: string, payload?: unknown, options?: BridgeCall["options"]) => {
      const call = { command, payload, options };
      calls.push(call);
      return answer(call);
    }) as ShellBridge["invoke"],
  };
  return calls;
}

describe("download routine", () => {
  let client: ApiClient;
  let clicked: { href: string; download: string; attached: boolean }[];
  let warn: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    client = new ApiClient();
    client.configure("http://127.0.0.1:8765");
    clicked = [];
    vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:quorvel/1");
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push({ href: this.href, download: this.download, attached: this.isConnected });
    });
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    fakeFetch(() => new Response(BYTES, { status: 200 }));
  });

  it("without the shell bridge starts a browser download and releases the URL a minute later", async () => {
    vi.useFakeTimers();
    await client.downloadFile("j1", "talk.srt");
    expect(clicked).toEqual([{ href: "blob:quorvel/1", download: "talk.srt", attached: true }]);
    expect(document.querySelectorAll("a")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:quorvel/1");
  });

  it.each([
    ["report.docx", [{ name: "DOCX", extensions: ["docx"] }]],
    ["talk.final.srt", [{ name: "SRT", extensions: ["srt"] }]],
    ["README", []],
  ])("inside the shell saves %s through the dialog and the file write", async (name, filters) => {
    const calls = installBridge((call) =>
      call.command === "plugin:dialog|save" ? "/home/ann/My Files/out.bin" : null,
    );
    await client._triggerDownload(URL_OF_FILE + name, name);
    expect(calls).toHaveLength(2);
    expect(calls[0]).toMatchObject({
      command: "plugin:dialog|save",
      payload: { options: { defaultPath: name, filters } },
    });
    expect(calls[1].command).toBe("plugin:fs|write_file");
    expect(calls[1].payload).toEqual(BYTES);
    expect(calls[1].payload).toBeInstanceOf(Uint8Array);
    expect(calls[1].options).toEqual({
      headers: { path: encodeURIComponent("/home/ann/My Files/out.bin") },
    });
    expect(clicked).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
  });

  it("a cancelled save dialog saves nothing and starts no browser download", async () => {
    const calls = installBridge(() => null);
    await client.downloadFile("j1", "talk.txt");
    expect(calls.map((c) => c.command)).toEqual(["plugin:dialog|save"]);
    expect(clicked).toEqual([]);
  });

  it.each([
    ["the dialog is refused", (c: BridgeCall) => (c.command === "plugin:dialog|save" ? Promise.reject("not allowed") : null)],
    ["the file write fails", (c: BridgeCall) => (c.command === "plugin:fs|write_file" ? Promise.reject("disk full") : "/tmp/x.txt")],
  ])("falls back to the browser download with a warning when %s", async (_n, answer) => {
    installBridge(answer);
    await client.downloadFile("j1", "talk.txt");
    expect(warn).toHaveBeenCalledTimes(1);
    expect(clicked).toHaveLength(1);
    expect(clicked[0].download).toBe("talk.txt");
  });

  it("fails on a failed reply without saving anything or falling back", async () => {
    const calls = installBridge(() => "/tmp/x");
    fakeFetch(() => new Response("missing", { status: 404 }));
    await expect(client.downloadFile("j1", "x.txt")).rejects.toThrow(
      new Error("Download failed: HTTP 404"),
    );
    expect(calls).toEqual([]);
    expect(clicked).toEqual([]);
  });

  // Without a name of the caller's own, the file keeps the one the server gives it.
  it.each([
    ["the UTF-8 name, letters of every script kept", `attachment; filename="Zoe Muller.vtt"; filename*=UTF-8''Zo%C3%AB%20M%C3%BCller%20%E6%97%A5%E6%9C%AC.vtt`, "Zoë Müller 日本.vtt"],
    ["the plain name when there is no UTF-8 one", 'attachment; filename="Budget \\"draft\\".vtt"', 'Budget "draft".vtt'],
    ["the plain name when the UTF-8 one is broken", `attachment; filename="a.vtt"; filename*=UTF-8''%E6%97`, "a.vtt"],
    ["no folder part", `attachment; filename*=UTF-8''..%2F..%2Fetc%2Fpasswd`, ".._.._etc_passwd"],
    ["a fixed name without a disposition", null, "download"],
  ])("inside the shell suggests %s", async (_what, disposition, suggested) => {
    const calls = installBridge(() => null);
    fakeFetch(() => new Response(BYTES, { status: 200, headers: disposition ? { "Content-Disposition": disposition } : {} }));
    await client._triggerDownload(URL_OF_FILE + "x");
    expect(calls[0]).toMatchObject({ command: "plugin:dialog|save", payload: { options: { defaultPath: suggested } } });
  });

  it("a name of the caller's own wins over the server's", async () => {
    fakeFetch(() => new Response(BYTES, { status: 200, headers: { "Content-Disposition": "attachment; filename=other.txt" } }));
    await client._triggerDownload(URL_OF_FILE + "x", "Zoë.txt");
    expect(clicked.map((click) => click.download)).toEqual(["Zoë.txt"]);
  });
});
