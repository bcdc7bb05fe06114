// Enrolment of one speaker label's voice as a profile, with the panel's state.

import { useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";
import { messageOf } from "../common/messageOf";
import { enrollErrorText, MAX_ENROLL_NAME_LENGTH } from "./enrollText";

export interface Enrollment {
  label: string | null;
  name: string;
  error: string | null;
  running: boolean;
  setName: (name: string) => void;
  toggle: (label: string, knownName: string) => void;
  cancel: () => void;
  submit: () => Promise<void>;
}

export function useEnrollment(jobId: string, onEnrolled: (label: string, name: string) => void): Enrollment {
  const refreshProfiles = useAppStore((s) => s.refreshProfiles);
  const [label, setLabel] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  // Held synchronously: a double click fires twice before the disabled button is drawn.
  const busy = useRef(false);

  async function submit() {
    const trimmed = name.trim();
    if (label === null || jobId === "" || trimmed === "" || busy.current) return;
    if (trimmed.length > MAX_ENROLL_NAME_LENGTH) {
      setError("Name must be 100 characters or less");
      return;
    }
    busy.current = true;
    setRunning(true);
    setError(null);
    try {
      await apiClient.enrollSpeaker(jobId, label, trimmed);
      await refreshProfiles();
      onEnrolled(label, trimmed);
      setLabel(null);
      setName("");
    } catch (failure) {
      console.error("Enroll failed:", failure);
      setError(enrollErrorText(messageOf(failure, "Enrollment failed")));
    } finally {
      busy.current = false;
      setRunning(false);
    }
  }

  return {
    label,
    name,
    error,
    running,
    setName,
    toggle: (next, knownName) => {
      setLabel((current) => (current === next ? null : next));
      setName(knownName);
    },
    cancel: () => {
      setLabel(null);
      setError(null);
    },
    submit,
  };
}
