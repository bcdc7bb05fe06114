// Model downloads: each model keeps its own mark while its request runs and, since the
// server fetches in the background, while the server lists the model as downloading.

import { useEffect, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { WhisperModel } from "../api/operations/models";
import { useAppStore } from "../api/useAppStore";
import { messageOf } from "../common/messageOf";

export const FOLLOW_POLL_MS = 2_000;

export function useModelDownloads() {
  const models = useAppStore((s) => s.models);
  const refreshModels = useAppStore((s) => s.refreshModels);
  const [requesting, setRequesting] = useState<ReadonlySet<string>>(new Set());
  const [failures, setFailures] = useState<Readonly<Record<string, string>>>({});
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const fetching = models.some((m) => m.download_state === "downloading" && !m.downloaded);
  useEffect(() => {
    if (!fetching) return;
    const timer = setInterval(() => void refreshModels(), FOLLOW_POLL_MS);
    return () => clearInterval(timer);
  }, [fetching, refreshModels]);

  function mark(name: string, on: boolean) {
    if (!mounted.current) return;
    setRequesting((current) => {
      const next = new Set(current);
      if (on) next.add(name);
      else next.delete(name);
      return next;
    });
  }

  async function download(name: string) {
    mark(name, true);
    setFailures(({ [name]: _dropped, ...rest }) => rest);
    try {
      await apiClient.downloadModel(name);
      await refreshModels();
    } catch (error) {
      console.error("Download failed:", error);
      if (mounted.current) setFailures((current) => ({ ...current, [name]: messageOf(error, "Download failed") }));
    } finally {
      mark(name, false);
    }
  }

  function isDownloading(model: WhisperModel): boolean {
    return requesting.has(model.name) || (model.download_state === "downloading" && !model.downloaded);
  }

  /** The request's own failure, else the reason the server gave for a failed fetch. */
  function failureOf(model: WhisperModel): string | undefined {
    if (isDownloading(model) || model.downloaded) return undefined;
    return failures[model.name] ?? (model.download_state === "failed" ? model.download_error : undefined);
  }

  return { models, download, isDownloading, failureOf };
}
