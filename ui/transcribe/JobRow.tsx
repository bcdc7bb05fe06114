import { CircleCheck, CircleX, Clock, FileAudio, Loader2, Play, Trash2 } from "lucide-react";
import { memo } from "react";
import { useNavigate } from "react-router";
import type { Job } from "../api/operations/jobs";
import { formatFileSize } from "../common/formats";
import { IconButton } from "../common/IconButton";
import { useShownProgress } from "./useShownProgress";

function StatusIcon({ status }: { status: string }) {
  switch (status) {
    case "processing":
      return <Loader2 size={16} className="text-primary-400 animate-spin" aria-label="processing" />;
    case "complete":
      return <CircleCheck size={16} className="text-emerald-400" aria-label="complete" />;
    case "failed":
      return <CircleX size={16} className="text-red-400" aria-label="failed" />;
    case "queued":
      return <Clock size={16} className="text-surface-400" aria-label="queued" />;
    default:
      return <Clock size={16} className="text-surface-400" aria-label={status} />;
  }
}

interface JobRowProps {
  job: Job;
  onDelete: (job: Job) => void;
  /** The job's age as shown; passed in so that it moves on although the record did not change. */
  age: string;
  /** True while this job's deletion runs: its button is held. */
  deleting: boolean;
}

function sameFields(a: Job, b: Job): boolean {
  const keys = Object.keys(a) as (keyof Job)[];
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

// Every poll brings new records for all jobs; only rows whose fields changed are drawn
// again, which keeps a refresh of a long queue cheap.
export const JobRow = memo(
  function JobRow({ job, onDelete, age, deleting }: JobRowProps) {
    const navigate = useNavigate();
    const percent = useShownProgress(job.id, job.status, job.progress);

    return (
      <li
        data-testid="job-row"
        className="group bg-surface-900 border border-surface-700 hover:border-surface-600 rounded-lg p-3 flex items-center gap-3 transition-colors"
      >
        <FileAudio size={18} className="text-surface-400 shrink-0" aria-hidden="true" />
        <StatusIcon status={job.status} />
        <div className="flex-1 min-w-0">
          <p className="text-sm text-surface-200 truncate">{job.original_filename}</p>
          <div className="flex items-center gap-3 text-xs text-surface-500">
            <span>{formatFileSize(job.file_size)}</span>
            <span>{job.model}</span>
            <span>{age}</span>
          </div>
          {job.status === "processing" && (
            <div className="mt-2 space-y-1">
              <div className="flex items-center justify-between text-xs text-surface-400">
                <span className="truncate" data-testid="progress-message">
                  {job.progress_message || "Processing..."}
                </span>
                <span>{percent}%</span>
              </div>
              <div className="h-1.5 bg-surface-800 rounded-full overflow-hidden">
                <div
                  role="progressbar"
                  aria-valuenow={percent}
                  aria-valuemin={0}
                  aria-valuemax={100}
                  className="h-full bg-primary-500 rounded-full transition-all duration-300"
                  style={{ width: `${percent}%` }}
                />
              </div>
            </div>
          )}
          {job.status === "failed" && job.error && (
            <p className="text-xs text-red-400 mt-1 truncate">{job.error}</p>
          )}
        </div>
        <div className="flex items-center gap-1 shrink-0">
          {job.status === "complete" && (
            <IconButton
              label="View results"
              icon={Play}
              look="primary"
              onClick={() => navigate(`/results/${job.id}`)}
            />
          )}
          <IconButton
            label="Delete"
            icon={Trash2}
            look="dangerOnHover"
            disabled={deleting}
            onClick={() => onDelete(job)}
          />
        </div>
      </li>
    );
  },
  (prev, next) =>
    prev.age === next.age &&
    prev.deleting === next.deleting &&
    prev.onDelete === next.onDelete &&
    sameFields(prev.job, next.job),
);
