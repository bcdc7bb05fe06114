import { ChevronDown } from "lucide-react";
import { useState } from "react";
import { apiClient } from "../api/ApiClient";
import { useAppStore } from "../api/useAppStore";
import { ErrorBanner } from "../common/ErrorBanner";
import { DropZone } from "./DropZone";
import { JobQueue } from "./JobQueue";
import { OptionsPanel, speakerCountOf, type OptionsState } from "./OptionsPanel";
import { jobOptionsOf, submitFiles } from "./submitFiles";
import { useJobPolling } from "./useJobPolling";
import { useJobDeletion } from "./useJobDeletion";
import { useJobProgress } from "./useJobProgress";

/** The store's defaults, copied once when the page opens and never written back. */
function initialOptions(): OptionsState {
  const s = useAppStore.getState();
  return {
    model: s.defaultModel,
    diarize: s.defaultDiarize,
    language: s.defaultLanguage,
    numSpeakersText: "",
    outputTemplate: s.defaultOutputTemplate,
  };
}

export function TranscribePage() {
  const jobs = useAppStore((s) => s.jobs);
  const outputFormats = useAppStore((s) => s.defaultOutputFormats);
  const refreshJobs = useAppStore((s) => s.refreshJobs);
  const [options, setOptions] = useState(initialOptions);
  const [optionsOpen, setOptionsOpen] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [uploadError, setUploadError] = useState<string | null>(null);

  const followed = jobs.find((job) => job.status === "processing");
  const busy = jobs.some((job) => job.status === "queued" || job.status === "processing");
  useJobPolling(busy, refreshJobs);
  useJobProgress(followed?.id ?? null);

  function upload(files: File[]) {
    const jobOptions = jobOptionsOf(
      {
        model: options.model,
        diarize: options.diarize,
        language: options.language,
        numSpeakers: speakerCountOf(options.numSpeakersText),
        outputTemplate: options.outputTemplate,
      },
      outputFormats,
    );
    void submitFiles(files, jobOptions, {
      submitJob: (file, o) => apiClient.submitJob(file, o),
      refreshJobs,
      setError: setUploadError,
      setUploading,
    });
  }

  const { deleting, onDelete } = useJobDeletion(refreshJobs);

  return (
    <div className="p-6 max-w-4xl mx-auto space-y-6">
      <h1 className="text-xl font-semibold text-surface-100">Transcribe</h1>
      <DropZone uploading={uploading} onFiles={upload} />
      {uploadError !== null && <ErrorBanner>{uploadError}</ErrorBanner>}
      <div className="space-y-3">
        <button
          type="button"
          aria-expanded={optionsOpen}
          onClick={() => setOptionsOpen((open) => !open)}
          className="flex items-center gap-1 text-sm text-surface-400 hover:text-surface-300 transition-colors"
        >
          <ChevronDown
            size={16}
            aria-hidden="true"
            className={optionsOpen ? "rotate-180 transition-transform" : "transition-transform"}
          />
          Processing Options
        </button>
        {optionsOpen && (
          <OptionsPanel
            options={options}
            onChange={(fields) => setOptions((current) => ({ ...current, ...fields }))}
          />
        )}
      </div>
      <JobQueue jobs={jobs} onDelete={onDelete} deleting={deleting} />
    </div>
  );
}
