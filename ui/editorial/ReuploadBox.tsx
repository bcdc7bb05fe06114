import { CircleCheck, Loader2, Upload } from "lucide-react";
import type { ChangeEvent } from "react";

interface ReuploadBoxProps {
  uploading: boolean;
  successText: string;
  onUpload: (file: File) => void;
}

export function ReuploadBox({ uploading, successText, onUpload }: ReuploadBoxProps) {
  function chosen(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    // Emptied so that choosing the same file again is a change too.
    event.target.value = "";
    if (file) onUpload(file);
  }

  return (
    <div className="bg-surface-900 border border-surface-700 rounded-xl p-4 space-y-3">
      <h2 className="flex items-center gap-2 text-sm font-medium text-surface-200">
        <Upload size={16} aria-hidden="true" />
        Re-upload Edited Word Document
      </h2>
      <p className="text-xs text-surface-400">
        Download the .docx, edit it in Word, then upload it back here. The transcript will be re-parsed from
        the document. Keep the [Speaker Name] format at the start of each paragraph.
      </p>
      <div className="flex items-center gap-3">
        <label
          className={
            uploading
              ? "flex items-center gap-2 px-4 py-2 rounded-lg text-sm font-medium bg-surface-700 text-surface-200 opacity-50"
              : "flex items-center gap-2 px-4 py-2 rounded-lg text-sm font-medium bg-surface-700 text-surface-200 hover:bg-surface-600 cursor-pointer transition-colors"
          }
        >
          <Upload size={16} aria-hidden="true" />
          {uploading ? "Uploading..." : "Choose .docx file"}
          <input type="file" accept=".docx" className="hidden" disabled={uploading} onChange={chosen} />
        </label>
        {uploading && <Loader2 size={16} className="animate-spin text-primary-400" aria-hidden="true" />}
      </div>
      {successText !== "" && (
        <p className="flex items-center gap-2 bg-emerald-500/10 border border-emerald-500/30 rounded-lg px-3 py-2 text-xs text-emerald-300">
          <CircleCheck size={14} aria-hidden="true" />
          {successText}
        </p>
      )}
    </div>
  );
}
