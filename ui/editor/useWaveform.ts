import { useEffect, useState } from "react";
import { apiClient } from "../api/ApiClient";
import { messageOf } from "../common/messageOf";

export type Peak = [number, number];

/** Loads a segment's peaks once per segment id; a failure leaves none. */
export function useWaveform(segmentId: string | undefined) {
  const [peaks, setPeaks] = useState<Peak[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!segmentId) return;
    let current = true;
    setLoading(true);
    setError(null);
    apiClient.getWaveform(segmentId).then(
      (reply) => {
        if (!current) return;
        setPeaks(Array.isArray(reply?.peaks) ? reply.peaks : []);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!current) return;
        setError(messageOf(failure, "Failed to load waveform"));
        setPeaks([]);
        setLoading(false);
      },
    );
    // A reply for a segment the page has left must not show on the next one.
    return () => {
      current = false;
    };
  }, [segmentId]);

  return { peaks, loading, error };
}
