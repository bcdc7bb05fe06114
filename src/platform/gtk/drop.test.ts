// The drop workaround's page side, against a fake window that records listeners and events.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it, vi } from "vitest";

const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "drop.js"), "utf8");
const installDropFix = new Function(`${source}\nreturn installDropFix;`)() as (win: unknown, token: string) => void;

class FakeDataTransfer {
  files: File[] = [];
  items = { add: (f: File) => this.files.push(f) };
}
class FakeDragEvent {
  constructor(public type: string, public init: Record<string, any>) {}
}

function setup(responses: Record<string, string | null>) {
  const listeners: Record<string, ((e: any) => void)[]> = {};
  const fetch = vi.fn(async (url: string, _init?: RequestInit) => {
    const body = responses[url];
    return { ok: body !== null && body !== undefined, blob: async () => new Blob([body ?? ""]) };
  });
  const win = {
    fetch,
    File,
    DataTransfer: FakeDataTransfer,
    DragEvent: FakeDragEvent,
    addEventListener: (type: string, fn: (e: any) => void) => (listeners[type] ??= []).push(fn),
  };
  installDropFix(win, "tok");
  const target = { dispatchEvent: vi.fn() };
  const emit = (type: string, event: any) => listeners[type]?.forEach((fn) => fn(event));
  const trustedDrop = (files: File[] = [], types = ["text/uri-list", "text/html"]) => ({
    isTrusted: true,
    target,
    clientX: 10,
    clientY: 20,
    dataTransfer: { files, types },
    stopImmediatePropagation: vi.fn(),
    preventDefault: vi.fn(),
  });
  const native = (detail: unknown) => emit("velmora-native-drop", { detail });
  return { fetch, target, emit, trustedDrop, native };
}

const items = [
  { url: "/__shell/drop/1", name: "a.txt", type: "text/plain" },
  { url: "/__shell/drop/2", name: "b.wav", type: "audio/x-wav" },
];

async function delivered(target: { dispatchEvent: ReturnType<typeof vi.fn> }) {
  await vi.waitFor(() => expect(target.dispatchEvent).toHaveBeenCalledTimes(1));
  return target.dispatchEvent.mock.calls[0][0] as FakeDragEvent;
}

describe("dropped files reach the page", () => {
  it.each(["drop first", "native list first"])("re-dispatches with real files (%s)", async (order) => {
    const { fetch, target, emit, trustedDrop, native } = setup({ "/__shell/drop/1": "hello dnd", "/__shell/drop/2": "RIFF" });
    const drop = trustedDrop();
    if (order === "drop first") {
      emit("drop", drop);
      expect(target.dispatchEvent).not.toHaveBeenCalled();
      native(items);
    } else {
      native(items);
      emit("drop", drop);
    }
    const event = await delivered(target);
    expect(drop.stopImmediatePropagation).toHaveBeenCalled();
    expect(drop.preventDefault).toHaveBeenCalled();
    expect(event.type).toBe("drop");
    expect(event.init).toMatchObject({ bubbles: true, cancelable: true, clientX: 10, clientY: 20 });
    const files = event.init.dataTransfer.files as File[];
    expect(files.map((f) => [f.name, f.type, f.size])).toEqual([["a.txt", "text/plain", 9], ["b.wav", "audio/x-wav", 4]]);
    expect(await files[0].text()).toBe("hello dnd");
    expect(fetch.mock.calls.map((c) => [c[0], (c[1]?.headers as Record<string, string>)["x-shell-token"]])).toEqual([
      ["/__shell/drop/1", "tok"], ["/__shell/drop/2", "tok"],
    ]);
  });

  it("skips a file the shell no longer serves", async () => {
    const { target, emit, trustedDrop, native } = setup({ "/__shell/drop/1": null, "/__shell/drop/2": "RIFF" });
    emit("drop", trustedDrop());
    native(items);
    const event = await delivered(target);
    expect((event.init.dataTransfer.files as File[]).map((f) => f.name)).toEqual(["b.wav"]);
  });

  it.each([
    ["a drop that already carries files", { files: [new File(["x"], "x.txt")] }],
    ["a drop of text, not files", { types: ["text/plain"] }],
    ["the page's own (untrusted) drop", { isTrusted: false }],
  ])("leaves %s alone", async (_what, change: Record<string, unknown>) => {
    const { target, emit, trustedDrop, native } = setup({ "/__shell/drop/1": "x" });
    const drop = trustedDrop(change.files as File[] | undefined, change.types as string[] | undefined);
    if ("isTrusted" in change) drop.isTrusted = false;
    emit("drop", drop);
    native(items.slice(0, 1));
    await new Promise((r) => setTimeout(r, 20));
    expect(drop.stopImmediatePropagation).not.toHaveBeenCalled();
    expect(target.dispatchEvent).not.toHaveBeenCalled();
  });

  it("pairs each drop with one native list", async () => {
    const { target, emit, trustedDrop, native } = setup({ "/__shell/drop/1": "x" });
    native(items.slice(0, 1));
    emit("drop", trustedDrop());
    await delivered(target);
    emit("drop", trustedDrop());
    await new Promise((r) => setTimeout(r, 20));
    expect(target.dispatchEvent).toHaveBeenCalledTimes(1);
  });
});
