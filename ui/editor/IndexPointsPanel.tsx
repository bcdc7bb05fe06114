import { Loader2, MapPin, Plus, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { apiClient } from "../api/ApiClient";
import { INDEX_POINT_CATEGORIES, type IndexPoint, type IndexPointCategory } from "../api/types";
import { formatDuration } from "../common/formats";
import { MarkFields } from "./MarkFields";

interface IndexPointsPanelProps {
  documentId: string;
  currentTime?: number;
  onSeek?: (seconds: number) => void;
  editorName: string;
}

export function IndexPointsPanel({ documentId, currentTime = 0, onSeek, editorName }: IndexPointsPanelProps) {
  const [points, setPoints] = useState<IndexPoint[]>([]);
  const [loading, setLoading] = useState(false);
  const [adding, setAdding] = useState(false);
  const [label, setLabel] = useState("");
  const [category, setCategory] = useState<IndexPointCategory>("topic");

  const load = useCallback(async () => {
    setLoading(true);
    try {
      setPoints(await apiClient.listIndexPoints(documentId));
    } catch {
      // The list stays as it was.
    }
    setLoading(false);
  }, [documentId]);

  useEffect(() => {
    void load();
  }, [load]);

  const blank = label.trim() === "";
  const add = async () => {
    if (blank || adding) return;
    setAdding(true);
    try {
      await apiClient.createIndexPoint({
        document_id: documentId,
        category,
        label,
        video_timestamp: currentTime,
        created_by: editorName,
      });
      setLabel("");
      setAdding(false);
      await load();
      return;
    } catch {
      // The label stays for another try.
    }
    setAdding(false);
  };

  const remove = async (id: string) => {
    try {
      await apiClient.deleteIndexPoint(id);
      setPoints((shown) => shown.filter((point) => point.id !== id));
    } catch {
      // Nothing changes on screen.
    }
  };

  return (
    <div className="bg-surface-900 border border-surface-800 rounded-xl p-4 space-y-3">
      <div className="flex items-center justify-between">
        <h3 className="text-sm font-semibold text-surface-200">Index Points</h3>
        <span className="text-xs text-surface-500">{`${points.length} points`}</span>
      </div>
      <div className="flex items-center gap-2">
        <MarkFields
          kindLabel="Category"
          kinds={INDEX_POINT_CATEGORIES}
          kind={category}
          setKind={setCategory}
          label={label}
          setLabel={setLabel}
          onEnter={() => void add()}
          narrow
        />
        <button
          type="button"
          aria-label="Add index point"
          className="p-1.5 rounded bg-primary-600 hover:bg-primary-500 text-white disabled:opacity-50"
          disabled={adding || blank}
          onClick={() => void add()}
        >
          {adding ? <Loader2 size={14} className="animate-spin" /> : <Plus size={14} />}
        </button>
      </div>
      {loading ? (
        <div className="flex items-center gap-2 text-sm text-surface-500 py-4 justify-center">
          <Loader2 size={14} className="animate-spin" />
          Loading...
        </div>
      ) : (
        <ul className="max-h-60 overflow-y-auto space-y-1">
          {points.map((point) => (
            <li
              key={point.id}
              data-testid="index-point"
              className="group flex items-center gap-2 px-2 py-1.5 rounded hover:bg-surface-800 cursor-pointer"
              onClick={() => onSeek?.(point.video_timestamp)}
            >
              <MapPin size={12} className="text-primary-400 shrink-0" />
              <span className="font-mono text-xs text-surface-400">{formatDuration(point.video_timestamp)}</span>
              <span className="text-xs px-1.5 py-0.5 rounded bg-surface-700 text-surface-300">{point.category}</span>
              <span className="flex-1 truncate text-sm text-surface-200">{point.label}</span>
              <button
                type="button"
                aria-label="Delete index point"
                className="opacity-0 group-hover:opacity-100 text-surface-500 hover:text-red-400"
                onClick={(event) => {
                  event.stopPropagation();
                  void remove(point.id);
                }}
              >
                <Trash2 size={12} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
