// A fake server and the meeting pages behind their routes, for this folder's tests.

import { useEffect } from "react";
import { Route, Routes, useNavigate, type NavigateFunction } from "react-router";
import { deferred, Where } from "../test/factories";
import { BASE, fakeFetch, jsonReply, type FetchCall } from "../test/fakeFetch";
import { renderWithStore } from "../test/renderWithStore";
import { GenerateMinutesPage } from "./GenerateMinutesPage";
import { MeetingDetailPage } from "./MeetingDetailPage";
import { MeetingsPage } from "./MeetingsPage";
import { RollCallPage } from "./RollCallPage";
import { VotingPanelPage } from "./VotingPanelPage";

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

const navigation: { go: NavigateFunction | null } = { go: null };

/** Moves the test's router, as a click elsewhere in the app would. */
export function goTo(path: string) {
  navigation.go?.(path);
}

function Navigator() {
  const navigate = useNavigate();
  useEffect(() => {
    navigation.go = navigate;
  }, [navigate]);
  return null;
}

export function renderMeetingRoute(route: string) {
  return renderWithStore(
    <>
      <Routes>
        <Route path="/meetings" element={<MeetingsPage />} />
        <Route path="/meetings/:meetingId" element={<MeetingDetailPage />} />
        <Route path="/meetings/:meetingId/roll-call" element={<RollCallPage />} />
        <Route path="/meetings/:meetingId/voting" element={<VotingPanelPage />} />
        <Route path="/meetings/:meetingId/minutes" element={<GenerateMinutesPage />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
      <Navigator />
    </>,
    { route, state: { connected: true } },
  );
}
