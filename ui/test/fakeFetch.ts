import { vi } from "vitest";

/** The server address the page tests connect to. */
export const BASE = "http://127.0.0.1:8765";

export interface FetchCall {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: BodyInit | null | undefined;
  signal: AbortSignal | null | undefined;
  /** Whether the call passed an options object with a headers entry at all. */
  hasHeaders: boolean;
}

export type Responder = (call: FetchCall) => Response | Promise<Response>;

export function jsonReply(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), {
    status,
    headers: { "Content-Type": "application/json" },
  });
}

/** Replaces fetch with a recorder; each call is answered by `respond`. */
export function fakeFetch(respond: Responder = () => new Response(null, { status: 204 })) {
  const calls: FetchCall[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const call: FetchCall = {
      url: String(input),
      method: init.method ?? "GET",
      headers: { ...((init.headers as Record<string, string> | undefined) ?? {}) },
      body: init.body,
      signal: init.signal,
      hasHeaders: init.headers !== undefined,
    };
    calls.push(call);
    return respond(call);
  });
  vi.stubGlobal("fetch", fetch);
  return calls;
}
