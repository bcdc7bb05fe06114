// A fake server for the segment editor's tests, answering through the fake fetch: the
// document's segments, the voice profiles, the waveform, and the marks, with ways to hold a
// reply or answer a path differently.

import type { EditorialDocument } from "../api/operations/editorial";
import type { SpeakerProfile } from "../api/operations/speakers";
import type { TranscriptLine } from "../api/types";
import { makeDocument, makeSegmentInReview } from "./factories";
import { fakeFetch, jsonReply, type FetchCall } from "./fakeFetch";

/** A reply the test releases by hand. */
export interface Gate {
  release: (reply?: Response) => void;
}

type Route = (call: FetchCall) => Response | Promise<Response>;

export interface FakeEditorServer {
  calls: FetchCall[];
  /** Bodies of the lines sent to one segment's save-edit or submit-review, in send order. */
  sent: (segmentId: string, action: "save-edit" | "submit-review") => TranscriptLine[][];
  /** The next request whose path ends with `suffix` waits for release. */
  hold: (suffix: string) => Gate;
  /** Every later request whose path ends with `suffix` gets this reply. */
  answer: (suffix: string, route: Route) => void;
}

export function fakeEditorServer({
  segments = [makeSegmentInReview()],
  profiles = [] as SpeakerProfile[],
  peaks = [] as [number, number][],
  document = makeDocument({ status: "review" }) as EditorialDocument,
} = {}): FakeEditorServer {
  const held: { suffix: string; wait: Promise<Response | undefined> }[] = [];
  const answers: { suffix: string; route: Route }[] = [];
  const calls = fakeFetch(async (call) => {
    const path = new URL(call.url).pathname;
    const gate = held.findIndex((entry) => path.endsWith(entry.suffix));
    if (gate !== -1) {
      const [{ wait }] = held.splice(gate, 1);
      const reply = await wait;
      if (reply) return reply;
    }
    const answer = [...answers].reverse().find((entry) => path.endsWith(entry.suffix));
    if (answer) return answer.route(call);
    if (path.endsWith("/segments")) return jsonReply(segments);
    if (/^\/api\/editorial\/documents\/[^/]+$/.test(path)) return jsonReply(document);
    if (path === "/api/speakers/profiles") return jsonReply(profiles);
    if (path.startsWith("/api/editor/waveform/")) return jsonReply({ peaks });
    if (path === "/api/index-points" || path === "/api/annotations") return jsonReply([]);
    return new Response(null, { status: 204 });
  });
  return {
    calls,
    sent: (segmentId, action) =>
      calls
        .filter((call) => new URL(call.url).pathname === `/api/editorial/segments/${segmentId}/${action}`)
        .map((call) => (JSON.parse(String(call.body)) as { segments: TranscriptLine[] }).segments),
    hold: (suffix) => {
      let release!: (reply?: Response) => void;
      held.push({ suffix, wait: new Promise((resolve) => (release = resolve)) });
      return { release: (reply) => release(reply) };
    },
    answer: (suffix, route) => {
      answers.push({ suffix, route });
    },
  };
}
