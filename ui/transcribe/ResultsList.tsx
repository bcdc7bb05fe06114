import { CircleCheck, FileText } from "lucide-react";
import { useNavigate } from "react-router";
import { useAppStore } from "../api/useAppStore";
import { formatRelativeTime } from "../common/formats";

export function ResultsList() {
  const jobs = useAppStore((s) => s.jobs);
  const navigate = useNavigate();
  const completed = jobs.filter((job) => job.status === "complete");

  return (
    <div className="p-6 max-w-4xl mx-auto space-y-4">
      <h1 className="text-xl font-semibold text-surface-100">Results</h1>
      {completed.length === 0 ? (
        <div className="text-center py-16 text-surface-500">
          <FileText size={48} className="mx-auto mb-3 opacity-50" aria-hidden="true" />
          <p>No completed transcriptions yet</p>
        </div>
      ) : (
        completed.map((job) => (
          <button
            key={job.id}
            type="button"
            onClick={() => navigate(`/results/${job.id}`)}
            className="w-full bg-surface-900 border border-surface-700 rounded-lg p-4 flex items-center gap-3 hover:border-surface-600 text-left transition-colors"
          >
            <CircleCheck size={18} className="text-emerald-400 shrink-0" aria-hidden="true" />
            <div className="min-w-0 flex-1">
              <p className="text-sm text-surface-200 truncate">{job.original_filename}</p>
              <p className="text-xs text-surface-500">
                {job.model} · {formatRelativeTime(job.completed_at || job.updated_at)}
              </p>
            </div>
          </button>
        ))
      )}
    </div>
  );
}
