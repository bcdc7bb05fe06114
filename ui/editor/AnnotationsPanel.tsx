import { Check } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { apiClient } from "../api/ApiClient";
import { ANNOTATION_TYPES, type Annotation, type AnnotationType } from "../api/operations/marks";
import { formatMinutesSeconds } from "../common/formats";
import { HoverBox } from "./HoverBox";
import { annotationColor, annotationIcon } from "./annotationTypes";
import { MarkFields } from "./MarkFields";

interface AnnotationsPanelProps {
  documentId: string;
  duration: number;
  onSeek?: (seconds: number) => void;
  editorName: string;
  currentTime?: number;
}

/** Left edge of a marker in percent of the strip, kept inside it. */
export function markerPosition(timestamp: number, duration: number): number {
  return Math.min((timestamp / duration) * 100, 98);
}

export function AnnotationsPanel({ documentId, duration, onSeek, editorName, currentTime = 0 }: AnnotationsPanelProps) {
  const [annotations, setAnnotations] = useState<Annotation[]>([]);
  const [formShown, setFormShown] = useState(false);
  const [type, setType] = useState<AnnotationType>("bookmark");
  const [label, setLabel] = useState("");
  const [hovered, setHovered] = useState<{ id: string; marker: Element } | null>(null);
  // Held while a creation runs, so a double click or a repeated Enter creates one.
  const adding = useRef(false);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    try {
      setAnnotations(await apiClient.listAnnotations(documentId));
    } catch {
      // The list stays as it was.
    }
  }, [documentId]);

  useEffect(() => {
    void load();
  }, [load]);

  if (duration <= 0) return null;

  const add = async () => {
    if (label.trim() === "" || adding.current) return;
    adding.current = true;
    setBusy(true);
    try {
      await apiClient.createAnnotation({
        document_id: documentId,
        editor_name: editorName,
        annotation_type: type,
        label,
        video_timestamp: currentTime,
        color: annotationColor(type),
      });
      setLabel("");
      setFormShown(false);
      void load();
    } catch {
      // The form stays open with its label.
    } finally {
      adding.current = false;
      setBusy(false);
    }
  };

  const resolve = async (id: string) => {
    try {
      await apiClient.resolveAnnotation(id);
      await load();
    } catch {
      // Nothing changes on screen.
    }
  };

  const open = annotations.filter((annotation) => !annotation.resolved);

  return (
    <div className="p-3 space-y-2">
      <div className="relative h-6 w-full">
        <div className="absolute inset-0 rounded bg-surface-950 overflow-hidden" data-testid="annotation-strip">
          {annotations.map((annotation) => (
            <button
              key={annotation.id}
              type="button"
              data-testid="annotation-marker"
              title={`${annotation.annotation_type}: ${annotation.label}`}
              className="absolute top-0 h-full w-0.5 opacity-70"
              style={{
                left: `${markerPosition(annotation.video_timestamp, duration)}%`,
                backgroundColor: annotation.color,
              }}
              onMouseEnter={(event) => setHovered({ id: annotation.id, marker: event.currentTarget })}
              onMouseLeave={() => setHovered(null)}
              onClick={() => onSeek?.(annotation.video_timestamp)}
            />
          ))}
        </div>
        {hovered !== null &&
          annotations
            .filter((annotation) => annotation.id === hovered.id)
            .map((annotation) => {
              const Icon = annotationIcon(annotation.annotation_type);
              return (
                <HoverBox
                  key={annotation.id}
                  anchor={hovered.marker}
                  className="z-50 flex items-center gap-1 whitespace-nowrap rounded bg-surface-800 border border-surface-700 px-2 py-1 text-xs text-surface-200"
                >
                  <Icon size={12} style={{ color: annotation.color }} />
                  {annotation.label}
                  {annotation.resolved && <Check size={12} className="text-emerald-400" />}
                </HoverBox>
              );
            })}
      </div>
      <div className="flex items-center justify-between text-xs text-surface-400">
        <span>{`${annotations.length} annotations`}</span>
        <button type="button" className="text-primary-400 hover:text-primary-300" onClick={() => setFormShown((on) => !on)}>
          + Add
        </button>
      </div>
      {formShown && (
        <div className="flex items-center gap-2">
          <MarkFields
            kindLabel="Annotation type"
            kinds={ANNOTATION_TYPES}
            kind={type}
            setKind={setType}
            label={label}
            setLabel={setLabel}
            onEnter={() => void add()}
          />
          <button
            type="button"
            className="px-2 py-1 rounded bg-primary-600 hover:bg-primary-500 text-white text-xs disabled:opacity-50"
            disabled={busy}
            onClick={() => void add()}
          >
            Add
          </button>
        </div>
      )}
      <ul className="max-h-32 overflow-y-auto space-y-1">
        {open.map((annotation) => {
          const Icon = annotationIcon(annotation.annotation_type);
          return (
            <li key={annotation.id} data-testid="annotation-row" className="group flex items-center gap-2 px-2 py-1 rounded hover:bg-surface-800">
              <Icon size={12} style={{ color: annotation.color }} className="shrink-0" />
              <button
                type="button"
                className="font-mono text-xs text-surface-400 hover:text-surface-200"
                onClick={() => onSeek?.(annotation.video_timestamp)}
              >
                {formatMinutesSeconds(annotation.video_timestamp)}
              </button>
              <span className="flex-1 truncate text-sm text-surface-200">{annotation.label}</span>
              <button
                type="button"
                aria-label="Resolve annotation"
                className="opacity-0 group-hover:opacity-100 text-surface-500 hover:text-emerald-400"
                onClick={() => void resolve(annotation.id)}
              >
                <Check size={12} />
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
