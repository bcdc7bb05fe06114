import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeFetch, jsonReply } from "../test/fakeFetch";
import { ApiClient } from "./ApiClient";

const BASE = "http://127.0.0.1:8765";

describe("configure", () => {
  it.each([
    ["http://host:8765/", "http://host:8765", true],
    ["http://host:8765//", "http://host:8765/", true],
    ["http://host:8765", "http://host:8765", true],
    ["/", "", false],
    ["", "", false],
  ])("%s is kept as %s", (given, stored, configured) => {
    const client = new ApiClient();
    client.configure(given);
    expect(client.baseUrl).toBe(stored);
    expect(client.isConfigured).toBe(configured);
  });

  it("hands out a fresh header object each time", () => {
    const client = new ApiClient();
    const first = client.headers();
    first["X-Other"] = "1";
    expect(client.headers()).toEqual({ "Content-Type": "application/json" });
  });
});

describe("request", () => {
  let client: ApiClient;
  beforeEach(() => {
    client = new ApiClient();
    client.configure(BASE);
  });

  it.each([
    ["204", () => new Response(null, { status: 204 })],
    ["200 with an empty body", () => new Response("", { status: 200 })],
  ])("a %s reply yields no value", async (_name, reply) => {
    fakeFetch(reply);
    await expect(client.request("/api/x")).resolves.toBeUndefined();
  });

  it.each([
    ["an HTML 500 page", () => new Response("<html><body>Oops</body></html>", { status: 500 }), "HTTP 500"],
    ["a 400 with detail", () => jsonReply({ detail: "Model not found" }, 400), "Model not found"],
    ["a 404 with an empty detail", () => jsonReply({ detail: "" }, 404), "HTTP 404"],
    ["a 422 whose detail is not text", () => jsonReply({ detail: [{ loc: ["q"] }] }, 422), "HTTP 422"],
    ["a 503 without a body", () => new Response(null, { status: 503 }), "HTTP 503"],
    ["a 2xx that is not JSON", () => new Response("<html>", { status: 200 }), "Invalid JSON response from /api/jobs?x=1"],
  ])("%s fails with its message", async (_name, reply, message) => {
    fakeFetch(reply);
    await expect(client.request("/api/jobs?x=1")).rejects.toThrow(new Error(message));
  });

  it("overlays option headers on the JSON header and passes method and body", async () => {
    const calls = fakeFetch(() => jsonReply({ ok: 1 }));
    await expect(
      client.request("/api/a", { method: "PUT", body: "{}", headers: { "X-Extra": "1" } }),
    ).resolves.toEqual({ ok: 1 });
    expect(calls[0]).toMatchObject({
      url: `${BASE}/api/a`,
      method: "PUT",
      body: "{}",
      headers: { "Content-Type": "application/json", "X-Extra": "1" },
    });
  });

  it("aborts a request that takes longer than 30 s, body included", async () => {
    vi.useFakeTimers();
    fakeFetch(
      (call) =>
        new Response(
          new ReadableStream({
            start(controller) {
              // Headers arrive at once; the body never finishes until the abort.
              call.signal?.addEventListener("abort", () => controller.error(call.signal?.reason));
            },
          }),
          { status: 200 },
        ),
    );
    const outcome = client.request("/api/slow");
    const settled = vi.fn();
    outcome.then(settled, settled);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(settled).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).rejects.toMatchObject({ name: "AbortError" });
  });

  it("clears its timer once the reply is read", async () => {
    vi.useFakeTimers();
    fakeFetch(() => jsonReply([]));
    await client.request("/api/jobs");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("uses the caller's signal instead of its own", async () => {
    const calls = fakeFetch(() => jsonReply({}));
    const controller = new AbortController();
    await client.request("/api/a", { signal: controller.signal });
    expect(calls[0].signal).toBe(controller.signal);
  });
});

describe("multipart uploads", () => {
  let client: ApiClient;
  beforeEach(() => {
    client = new ApiClient();
    client.configure(BASE);
  });

  it("has no time limit", async () => {
    vi.useFakeTimers();
    let answer!: (r: Response) => void;
    fakeFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    const outcome = client.submitJob(new File(["x"], "a.wav"), {});
    await vi.advanceTimersByTimeAsync(3_600_000);
    answer(jsonReply({ id: "j1" }));
    await expect(outcome).resolves.toEqual({ id: "j1" });
  });

  it.each([
    ["a detail", () => jsonReply({ detail: "File too large" }, 413), "File too large"],
    ["no detail", () => new Response("nope", { status: 500 }), "HTTP 500"],
  ])("a failed reply with %s fails like a JSON request", async (_n, reply, message) => {
    fakeFetch(reply);
    await expect(client.uploadEditedDocx("d1", new File(["x"], "a.docx"))).rejects.toThrow(
      new Error(message),
    );
  });

  it("does not apply the empty-body rule", async () => {
    fakeFetch(() => new Response("", { status: 200 }));
    await expect(client.submitJob(new File(["x"], "a.wav"), {})).rejects.toThrow();
  });
});
