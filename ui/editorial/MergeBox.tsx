import { CircleCheck, Download, FileText } from "lucide-react";
import { Spinner } from "../common/Spinner";

interface MergeBoxProps {
  documentName: string;
  complete: boolean;
  exportFiles: Record<string, string> | null;
  merging: boolean;
  onMerge: () => void;
  onDownload: (filename: string) => void;
}

export function MergeBox({ documentName, complete, exportFiles, merging, onMerge, onDownload }: MergeBoxProps) {
  return (
    <div className="bg-surface-900 border border-surface-700 rounded-xl p-4">
      {complete || exportFiles ? (
        <div className="space-y-3">
          <p className="flex items-center gap-2 text-sm text-emerald-400">
            <CircleCheck size={16} aria-hidden="true" />
            Document merged successfully
          </p>
          {exportFiles && (
            <div className="flex flex-wrap gap-2">
              {Object.entries(exportFiles).map(([format, filename]) => (
                <button
                  key={format}
                  type="button"
                  onClick={() => onDownload(filename)}
                  className="flex items-center gap-1 px-3 py-1.5 rounded-lg text-sm font-medium bg-primary-600 text-white hover:bg-primary-500 transition-colors"
                >
                  <Download size={14} aria-hidden="true" />
                  {format.toUpperCase()}
                </button>
              ))}
              {["vtt", "srt"].map((extension) => (
                <button
                  key={`caption-${extension}`}
                  type="button"
                  onClick={() => onDownload(`${documentName}.${extension}`)}
                  className="flex items-center gap-1 px-3 py-1.5 rounded-lg text-sm font-medium bg-surface-700 text-surface-200 hover:bg-surface-600 transition-colors"
                >
                  <Download size={14} aria-hidden="true" />
                  {extension.toUpperCase()}
                </button>
              ))}
            </div>
          )}
        </div>
      ) : (
        <button
          type="button"
          onClick={onMerge}
          disabled={merging}
          className="flex items-center gap-2 px-4 py-2 rounded-lg text-sm font-medium bg-primary-600 text-white hover:bg-primary-500 disabled:opacity-50 transition-colors"
        >
          {merging ? (
            <Spinner />
          ) : (
            <FileText size={16} aria-hidden="true" />
          )}
          {merging ? "Merging..." : "Merge & Export"}
        </button>
      )}
    </div>
  );
}
