// The watch-folder form's two copies, its save and its message.

import { useEffect, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { WatchConfig } from "../api/operations/watch";
import { messageOf } from "../common/messageOf";
import { afterSave, isDirty } from "./watchFields";

export const SAVED_MESSAGE_MS = 3_000;

export interface WatchMessage {
  kind: "success" | "failure";
  text: string;
}

/** Changes one field of the working copy. */
export type WatchEdit = (key: string, value: unknown) => void;

export function useWatchConfig() {
  const [saved, setSaved] = useState<WatchConfig | null>(null);
  const [working, setWorking] = useState<WatchConfig | null>(null);
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<WatchMessage | null>(null);
  // The latest edits, read when a save's reply lands, which may be after several renders.
  const workingRef = useRef<WatchConfig | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  const setBoth = (config: WatchConfig) => {
    workingRef.current = config;
    setWorking(config);
  };

  useEffect(() => {
    mounted.current = true;
    apiClient.getWatchConfig().then(
      (config) => {
        if (!mounted.current || !config) return;
        setSaved(config);
        setBoth(config);
      },
      () => {},
    );
    return () => {
      mounted.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  function edit(key: string, value: unknown) {
    const current = workingRef.current;
    if (!current) return;
    setBoth({ ...current, [key]: value });
  }

  async function save() {
    const sent = workingRef.current;
    if (!sent) return;
    setSaving(true);
    setMessage(null);
    // An earlier success's timer must not clear what this save will show.
    clearTimeout(timer.current);
    try {
      const reply = await apiClient.updateWatchConfig(sent);
      if (!mounted.current) return;
      // A reply without a body still means the server took the copy that was sent.
      const stored = reply ?? sent;
      setSaved(stored);
      setBoth(afterSave(stored, sent, workingRef.current ?? sent));
      setMessage({ kind: "success", text: "Saved" });
      timer.current = setTimeout(() => setMessage(null), SAVED_MESSAGE_MS);
    } catch (error) {
      if (!mounted.current) return;
      setMessage({ kind: "failure", text: messageOf(error, "Save failed") });
    } finally {
      if (mounted.current) setSaving(false);
    }
  }

  const dirty = working !== null && saved !== null && isDirty(working, saved);
  return { saved, working, saving, message, dirty, edit, save };
}
