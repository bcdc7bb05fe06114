// The month view's loads. Each change of body or period starts new loads; the effect's
// cleanup retires the ones before it, so a slow reply for an earlier month can never
// replace the list of the month now shown.

import { useEffect, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { Meeting } from "../api/types";
import type { Period } from "./archiveText";

export interface ArchiveMonth {
  meetings: Meeting[];
  loading: boolean;
  bodies: string[];
}

export function useArchiveMonth(body: string, { year, month }: Period): ArchiveMonth {
  const [meetings, setMeetings] = useState<Meeting[]>([]);
  const [loading, setLoading] = useState(true);
  const [bodies, setBodies] = useState<string[]>([]);

  useEffect(() => {
    let current = true;
    setLoading(true);
    apiClient
      .listArchiveMeetings({ body_name: body === "" ? undefined : body, year, month })
      .then(
        (reply) => {
          if (current) setMeetings(reply.meetings);
        },
        // A failed load keeps the previous list.
        () => {},
      )
      .finally(() => {
        if (current) setLoading(false);
      });
    apiClient.listArchiveBodies().then(
      (names) => {
        // A reply without the key counts as no bodies.
        if (current) setBodies(names ?? []);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [body, year, month]);

  return { meetings, loading, bodies };
}
