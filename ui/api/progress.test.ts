import { beforeEach, describe, expect, it } from "vitest";
import { FakeSocket, installFakeSocket } from "../test/fakeSocket";
import { ApiClient } from "./ApiClient";

describe("progress subscription", () => {
  beforeEach(() => {
    installFakeSocket();
  });

  it.each([
    ["http://127.0.0.1:8765", "ws://127.0.0.1:8765/api/jobs/j1/progress"],
    ["https://localhost:9443/base", "wss://localhost:9443/base/api/jobs/j1/progress"],
    ["http://[::1]:8765/", "ws://[::1]:8765/api/jobs/j1/progress"],
  ])("a base URL of %s opens %s", (base, expected) => {
    const client = new ApiClient();
    client.configure(base);
    client.subscribeProgress("j1", () => {});
    expect(FakeSocket.last.url).toBe(expected);
  });

  it("passes whole messages with progress and drops everything else", () => {
    const client = new ApiClient();
    client.configure("http://127.0.0.1:8765");
    const received: unknown[] = [];
    client.subscribeProgress("j1", (m) => received.push(m));
    const socket = FakeSocket.last;
    socket.readyState = FakeSocket.OPEN;
    for (const data of [
      '{"progress":0.5,"message":"Transcribing","stage":2}',
      '{"message":"no progress"}',
      "not json",
      "42",
      "null",
      '{"progress":1}',
    ]) {
      socket.serverSends(data);
    }
    expect(received).toEqual([
      { progress: 0.5, message: "Transcribing", stage: 2 },
      { progress: 1 },
    ]);
    expect(socket.sent).toEqual([]);
    expect(socket.closeCalls).toBe(0);
  });

  it.each([
    ["while connecting", FakeSocket.CONNECTING, 1],
    ["while open", FakeSocket.OPEN, 1],
    ["after the server closed it", FakeSocket.CLOSED, 0],
  ])("unsubscribing %s closes the socket only if needed", (_n, state, closes) => {
    const client = new ApiClient();
    client.configure("http://h");
    const unsubscribe = client.subscribeProgress("j1", () => {});
    FakeSocket.last.readyState = state;
    unsubscribe();
    expect(FakeSocket.last.closeCalls).toBe(closes);
  });

  it("closes on an error unless already closed, and never reconnects", () => {
    const client = new ApiClient();
    client.configure("http://h");
    client.subscribeProgress("j1", () => {});
    const first = FakeSocket.last;
    first.onerror?.();
    expect(first.closeCalls).toBe(1);
    first.serverCloses();
    first.onerror?.();
    expect(first.closeCalls).toBe(1);
    expect(FakeSocket.last).toBe(first);
  });
});
