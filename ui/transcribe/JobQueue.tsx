import type { Job } from "../api/operations/jobs";
import { formatRelativeTime } from "../common/formats";
import { JobRow } from "./JobRow";

interface JobQueueProps {
  jobs: readonly Job[];
  onDelete: (job: Job) => void;
  /** Ids of the jobs whose deletion runs. */
  deleting: ReadonlySet<string>;
}

export function JobQueue({ jobs, onDelete, deleting }: JobQueueProps) {
  if (jobs.length === 0) return null;
  return (
    <section className="space-y-2">
      <h2 className="text-sm font-medium text-surface-400">Job Queue</h2>
      <ul className="space-y-2">
        {jobs.map((job) => (
          <JobRow
            key={job.id}
            job={job}
            onDelete={onDelete}
            age={formatRelativeTime(job.created_at)}
            deleting={deleting.has(job.id)}
          />
        ))}
      </ul>
    </section>
  );
}
