import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { apiClient } from "../api/ApiClient";
import type { DocumentSegment, DocumentStatus } from "../api/operations/editorial";
import { useAppStore } from "../api/useAppStore";
import { messageOf } from "../common/messageOf";
import { withKeys, withoutKeys, type EditorLine } from "./lineOps";
import { SaveQueue, type SaveOutcome, type Snapshot } from "./saveQueue";

export const AUTOSAVE_DELAY_MS = 10_000;
export const LEAVE_AFTER_SUBMIT_MS = 1_500;

type Lines = readonly EditorLine[];

/**
 * Why a segment of a document in this state opens read-only, or nothing. The server refuses
 * every save to a merged document, whose exports come from the merged transcript; an editor
 * left typing would lose each edit without a word.
 */
export function lockedBecause(status: DocumentStatus | undefined): string | null {
  if (status === "complete")
    return "This document is merged, so its segments open read-only: the exports are written from the merged transcript. Correct it by uploading an edited Word document on the document's page.";
  if (status === "merging") return "This document is being merged, so its segments open read-only.";
  return null;
}

/**
 * The state of one visit to one segment under one editor name. The page remounts it when
 * any of the three changes, so nothing of one segment can reach another.
 */
export function useSegmentEditor(docId: string, segmentId: string, editorName: string) {
  const navigate = useNavigate();
  const refreshProfiles = useAppStore((s) => s.refreshProfiles);
  const [segment, setSegment] = useState<DocumentSegment | null>(null);
  const [locked, setLocked] = useState<string | null>(null);
  const [doc, setDoc] = useState<Snapshot<Lines>>({ lines: [], version: 0 });
  // The newest edit count known to be on the server.
  const [confirmed, setConfirmed] = useState(0);
  const [lastSaved, setLastSaved] = useState<number | null>(null);
  const [saving, setSaving] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");

  // Read synchronously by the queue, so a send always carries the newest lines.
  const latest = useRef<Snapshot<Lines>>(doc);
  const confirmedRef = useRef(0);
  const queue = useMemo(() => new SaveQueue<Lines>(() => latest.current), []);
  const canSave = segmentId !== "" && editorName !== "";

  const readOnly =
    segment !== null && (locked !== null || (segment.status === "reviewed" && segment.reviewed_by !== editorName));
  const editable = segment !== null && !readOnly;
  const editableRef = useRef(false);
  editableRef.current = editable;

  useEffect(() => {
    if (!docId || !segmentId) return;
    let current = true;
    // The document's state decides read-only mode with the segment, so the segment is shown
    // once both are known; a document that cannot be read leaves the segment editable.
    const status = apiClient.getDocument(docId).then(
      (document) => document?.status,
      () => undefined,
    );
    Promise.all([apiClient.listDocumentSegments(docId), status]).then(
      ([segments, documentStatus]) => {
        const found = Array.isArray(segments) ? segments.find((s) => String(s.id) === segmentId) : undefined;
        if (!current || !found) return;
        setLocked(lockedBecause(documentStatus));
        const loaded = { lines: withKeys(found.transcript_segments ?? []), version: 0 };
        latest.current = loaded;
        confirmedRef.current = 0;
        setDoc(loaded);
        setConfirmed(0);
        setSegment(found);
      },
      () => {},
    );
    void refreshProfiles();
    if (editorName !== "") apiClient.startReview(segmentId, editorName).catch(() => {});
    return () => {
      current = false;
    };
  }, [docId, segmentId, editorName, refreshProfiles]);

  const send = useCallback(
    (lines: Lines) => apiClient.saveEdit(segmentId, editorName, withoutKeys(lines)),
    [segmentId, editorName],
  );

  /** Applies a good outcome; the flag goes off only when nothing changed since it was sent. */
  const settle = useCallback((outcome: SaveOutcome) => {
    if (!outcome.ok) return false;
    if (outcome.version > confirmedRef.current) confirmedRef.current = outcome.version;
    setConfirmed(confirmedRef.current);
    return true;
  }, []);

  const update = useCallback((change: (lines: Lines) => EditorLine[]) => {
    if (!editableRef.current) return;
    const next = { lines: change(latest.current.lines), version: latest.current.version + 1 };
    latest.current = next;
    setDoc(next);
  }, []);

  const unsaved = doc.version > confirmed;

  // Autosave 10 s after the last change.
  useEffect(() => {
    if (!unsaved || !canSave) return;
    const timer = setTimeout(() => {
      void queue.save(send).then((outcome) => {
        if (settle(outcome)) setLastSaved(Date.now());
      });
    }, AUTOSAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [doc, unsaved, canSave, queue, send, settle]);

  const save = useCallback(async () => {
    if (!canSave) return;
    setSaving(true);
    setError("");
    const outcome = await queue.save(send);
    if (settle(outcome)) setLastSaved(Date.now());
    else if (!outcome.ok) setError(messageOf(outcome.error, "Save failed"));
    setSaving(false);
  }, [canSave, queue, send, settle]);

  const leaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const submit = useCallback(async () => {
    if (!canSave) return;
    setSubmitting(true);
    setError("");
    const outcome = await queue.submit((lines) =>
      apiClient.submitReview(segmentId, editorName, withoutKeys(lines)),
    );
    if (settle(outcome)) {
      setSuccess("Review submitted successfully!");
      leaveTimer.current = setTimeout(() => navigate(`/editorial/${docId}`), LEAVE_AFTER_SUBMIT_MS);
    } else if (!outcome.ok) {
      setError(messageOf(outcome.error, "Submit failed"));
    }
    setSubmitting(false);
  }, [canSave, queue, segmentId, editorName, settle, navigate, docId]);

  // Edits the server has not confirmed go out when the visit ends, whatever ends it.
  const flush = useCallback(() => {
    if (!canSave || !editableRef.current) return;
    if (latest.current.version > confirmedRef.current) void queue.save(send);
  }, [canSave, queue, send]);

  useEffect(() => {
    window.addEventListener("pagehide", flush);
    return () => {
      window.removeEventListener("pagehide", flush);
      clearTimeout(leaveTimer.current);
      flush();
    };
  }, [flush]);

  return {
    segment,
    lines: doc.lines,
    readOnly,
    locked,
    unsaved,
    lastSaved,
    saving,
    submitting,
    error,
    success,
    canSave,
    update,
    save,
    submit,
  };
}
