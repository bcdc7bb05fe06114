// A fake server answering from a table of "METHOD /api/path" keys, over the fake fetch.

import { deferred } from "./deferred";
import { BASE, fakeFetch, jsonReply, type FetchCall } from "./fakeFetch";

type Answer = unknown | ((call: FetchCall) => Response | Promise<Response>);

/**
 * Answers "METHOD /api/path" keys: a function decides the reply itself, any other value is
 * sent as JSON. Unlisted requests get a 404 with a detail, as the server would.
 */
export function fakeServer(routes: Record<string, Answer>) {
  const table = { ...routes };
  const calls = fakeFetch((call) => {
    const key = `${call.method} ${call.url.slice(BASE.length)}`;
    if (!Object.hasOwn(table, key)) return jsonReply({ detail: `No route ${key}` }, 404);
    const answer = table[key];
    return typeof answer === "function" ? answer(call) : jsonReply(answer);
  });
  return {
    calls,
    table,
    /** The requests sent as "METHOD /api/path". */
    sent: () => calls.map((call) => `${call.method} ${call.url.slice(BASE.length)}`),
    /** The JSON bodies of every request to this key. */
    bodies: (key: string) =>
      calls
        .filter((call) => `${call.method} ${call.url.slice(BASE.length)}` === key)
        .map((call) => JSON.parse(String(call.body))),
  };
}

/** A reply the test releases later, as JSON (or a failure status). */
export function heldReply() {
  const gate = deferred<{ value: unknown; status: number }>();
  return {
    answer: async () => {
      const { value, status } = await gate.promise;
      return jsonReply(value, status);
    },
    send: (value: unknown, status = 200) => gate.resolve({ value, status }),
  };
}

export const failing = () => jsonReply({ detail: "Server unavailable" }, 500);
export const noContent = () => new Response(null, { status: 204 });
