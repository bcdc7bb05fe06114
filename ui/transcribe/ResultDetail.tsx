import { Search } from "lucide-react";
import { useDeferredValue, useEffect, useState } from "react";
import { useAppStore } from "../api/useAppStore";
import { EnrollPanel } from "./EnrollPanel";
import { ResultHeader } from "./ResultHeader";
import { SpeakerChips } from "../transcript/SpeakerChips";
import { TranscriptLines } from "../transcript/TranscriptLines";
import { useEnrollment } from "./useEnrollment";
import { useResultLoad } from "./useResultLoad";

/** One job's transcript. Mounted afresh for each job, so nothing of another job's view stays. */
export function ResultDetail({ jobId }: { jobId: string }) {
  const job = useAppStore((s) => s.jobs.find((j) => String(j.id) === jobId));
  const result = useResultLoad(jobId, job?.status);
  const [search, setSearch] = useState("");
  // The field answers each keystroke at once; the filtered list follows in a render that
  // yields to the next keystroke, so typing stays quick on long meetings.
  const shownSearch = useDeferredValue(search);
  const [names, setNames] = useState<Record<string, string>>({});
  const enrollment = useEnrollment(jobId, (label, name) =>
    setNames((current) => ({ ...current, [label]: name })),
  );

  const matches = result?.speaker_matches;
  useEffect(() => {
    if (matches) setNames((current) => ({ ...current, ...matches }));
  }, [matches]);

  return (
    <div className="p-6 max-w-5xl mx-auto space-y-4">
      <ResultHeader jobId={jobId} title={job?.original_filename ?? ""} result={result} names={names} />
      {result && (
        <SpeakerChips
          speakers={result.speakers}
          names={names}
          onEnrollToggle={(label) => enrollment.toggle(label, names[label] ?? "")}
        />
      )}
      {enrollment.label !== null && <EnrollPanel key={enrollment.label} enrollment={enrollment} />}
      <div className="relative">
        <Search
          size={16}
          aria-hidden="true"
          className="absolute left-3 top-1/2 -translate-y-1/2 text-surface-500"
        />
        <input
          type="text"
          aria-label="Search transcript"
          dir="auto"
          value={search}
          placeholder="Search transcript..."
          onChange={(event) => setSearch(event.target.value)}
          className="w-full bg-surface-900 border border-surface-700 rounded-lg pl-10 pr-4 py-2 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500"
        />
      </div>
      <TranscriptLines result={result} search={shownSearch} names={names} />
    </div>
  );
}
