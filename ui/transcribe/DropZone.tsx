import { Loader2, Upload } from "lucide-react";
import { useRef, useState, type DragEvent } from "react";

interface DropZoneProps {
  uploading: boolean;
  onFiles: (files: File[]) => void;
}

/** Takes files by drop or through the chooser; only the chooser filters by type. */
export function DropZone({ uploading, onFiles }: DropZoneProps) {
  const input = useRef<HTMLInputElement>(null);
  const [dragOver, setDragOver] = useState(false);

  function onDrop(event: DragEvent<HTMLDivElement>) {
    event.preventDefault();
    setDragOver(false);
    const files = Array.from(event.dataTransfer?.files ?? []);
    if (files.length > 0) onFiles(files);
  }

  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="drop-zone"
      onClick={() => input.current?.click()}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          input.current?.click();
        }
      }}
      onDragOver={(event) => {
        event.preventDefault();
        setDragOver(true);
      }}
      onDragLeave={(event) => {
        // Moving onto the box's own icon or text is no leaving.
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragOver(false);
      }}
      onDrop={onDrop}
      className={
        dragOver
          ? "border-2 border-dashed rounded-xl p-10 text-center cursor-pointer transition-colors border-primary-500 bg-primary-500/10"
          : "border-2 border-dashed rounded-xl p-10 text-center cursor-pointer transition-colors border-surface-600 hover:border-surface-500 hover:bg-surface-900/50"
      }
    >
      <input
        ref={input}
        type="file"
        accept="audio/*,video/*"
        multiple
        hidden
        data-testid="file-input"
        onClick={(event) => event.stopPropagation()}
        onChange={(event) => {
          const files = Array.from(event.target.files ?? []);
          // Cleared so that choosing the same file again still reports a change.
          event.target.value = "";
          if (files.length > 0) onFiles(files);
        }}
      />
      {uploading ? (
        <div className="flex flex-col items-center gap-3">
          <Loader2 size={32} className="text-primary-400 animate-spin" aria-hidden="true" />
          <p className="text-surface-300">Uploading...</p>
        </div>
      ) : (
        <div className="flex flex-col items-center gap-3">
          <Upload size={32} className="text-surface-400" aria-hidden="true" />
          <div>
            <p className="text-surface-300">Drop audio/video files here, or click to browse</p>
            <p className="text-xs text-surface-500 mt-1">Supports MP3, WAV, MP4, MKV, FLAC, OGG, and more</p>
          </div>
        </div>
      )}
    </div>
  );
}
