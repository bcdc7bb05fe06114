// A stand-in for the browser's WebSocket that records sockets and lets a test play the server.

import { vi } from "vitest";

export class FakeSocket {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSING = 2;
  static CLOSED = 3;
  static opened: FakeSocket[] = [];

  /** The socket opened last. */
  static get last(): FakeSocket {
    const socket = FakeSocket.opened.at(-1);
    if (socket === undefined) throw new Error("no socket was opened");
    return socket;
  }

  readyState = FakeSocket.OPEN;
  closeCalls = 0;
  sent: unknown[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;

  constructor(public url: string) {
    FakeSocket.opened.push(this);
  }

  send(data: unknown) {
    this.sent.push(data);
  }

  close() {
    this.closeCalls += 1;
    this.readyState = FakeSocket.CLOSED;
    this.onclose?.();
  }

  /** The server sends a message as JSON. */
  push(message: unknown) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }

  /** The server sends a raw text frame. */
  serverSends(data: string) {
    this.onmessage?.({ data });
  }

  serverCloses() {
    this.readyState = FakeSocket.CLOSED;
    this.onclose?.();
  }

  get isOpen() {
    return this.readyState === FakeSocket.OPEN;
  }
}

export function installFakeSocket() {
  FakeSocket.opened = [];
  vi.stubGlobal("WebSocket", FakeSocket);
  return FakeSocket.opened;
}
