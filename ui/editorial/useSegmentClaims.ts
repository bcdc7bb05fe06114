// Grab and Release: each holds its segment's buttons until the request and the reload end.

import { useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { DocumentSegment } from "../api/operations/editorial";
import { messageOf } from "../common/messageOf";
import { isNamed } from "./claimRules";

export function useSegmentClaims(
  editorName: string,
  reloadSegments: () => Promise<void>,
  setError: (text: string) => void,
) {
  // The ref answers a second click at once, before the disabled button is drawn.
  const running = useRef(new Set<string>());
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());

  async function hold(segmentId: string, work: () => Promise<void>) {
    if (running.current.has(segmentId)) return;
    running.current.add(segmentId);
    setBusy(new Set(running.current));
    try {
      await work();
    } finally {
      running.current.delete(segmentId);
      setBusy(new Set(running.current));
    }
  }

  function grab(segment: DocumentSegment) {
    if (!isNamed(editorName)) {
      setError("Please set your name on the Editorial dashboard first.");
      return;
    }
    return hold(String(segment.id), async () => {
      setError("");
      try {
        await apiClient.claimSegment(segment.id, editorName);
      } catch (error) {
        setError(messageOf(error, "Failed to claim segment"));
        return;
      }
      await reloadSegments();
    });
  }

  function release(segment: DocumentSegment) {
    return hold(String(segment.id), async () => {
      setError("");
      try {
        await apiClient.releaseSegment(segment.id, editorName);
      } catch (error) {
        setError(messageOf(error, "Failed to release segment"));
        return;
      }
      await reloadSegments();
    });
  }

  return { busy, grab, release };
}
