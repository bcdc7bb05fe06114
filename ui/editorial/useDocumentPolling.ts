// Loads one document and its segments at once and every 5 s while the page is shown.

import { useCallback, useEffect, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import type { EditorialDocument } from "../api/operations/editorial";
import { useAppStore } from "../api/useAppStore";

export const DOCUMENT_POLL_MS = 5_000;

export function useDocumentPolling(docId: string) {
  const loadDocumentSegments = useAppStore((s) => s.loadDocumentSegments);
  const [document, setDocument] = useState<EditorialDocument | null>(null);
  const issued = useRef(0);
  const applied = useRef(0);
  const alive = useRef(true);

  /** One document read; an answer older than the one shown is dropped. */
  const loadDocument = useCallback(async () => {
    const id = ++issued.current;
    const reply = await apiClient.getDocument(docId);
    if (!alive.current || id < applied.current) return;
    applied.current = id;
    setDocument(reply);
  }, [docId]);

  useEffect(() => {
    alive.current = true;
    const tick = () => {
      loadDocument().catch((error) => console.warn("Failed to load document:", error));
      void loadDocumentSegments(docId);
    };
    tick();
    const timer = setInterval(tick, DOCUMENT_POLL_MS);
    return () => {
      alive.current = false;
      clearInterval(timer);
    };
  }, [docId, loadDocument, loadDocumentSegments]);

  /** Reloads the segments unless the page has gone, so a late action never repaints another document. */
  const reloadSegments = useCallback(async () => {
    if (alive.current) await loadDocumentSegments(docId);
  }, [docId, loadDocumentSegments]);

  /** Reloads the document after an action; its failure is ignored. */
  const reloadDocument = useCallback(() => loadDocument().catch(() => {}), [loadDocument]);

  return { document, reloadDocument, reloadSegments };
}
