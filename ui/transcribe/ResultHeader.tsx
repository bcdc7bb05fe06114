import { CircleCheck, Copy, Download } from "lucide-react";
import { useNavigate } from "react-router";
import { apiClient } from "../api/ApiClient";
import { BackButton } from "../common/BackButton";
import type { JobResult } from "../api/operations/jobs";
import { formatDuration } from "../common/formats";
import { copyText, type SpeakerNames } from "../transcript/transcriptText";
import { useCopied } from "../common/useCopied";

const HEADER_BUTTON =
  "flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm text-surface-300 hover:text-surface-100 bg-surface-800 hover:bg-surface-700 transition-colors";

interface ResultHeaderProps {
  jobId: string;
  title: string;
  result: JobResult | undefined;
  names: SpeakerNames;
}

export function ResultHeader({ jobId, title, result, names }: ResultHeaderProps) {
  const navigate = useNavigate();
  const { copied, copy } = useCopied();

  function download(filename: string) {
    apiClient.downloadFile(jobId, filename).catch((error: unknown) => {
      console.error("Download failed:", error);
    });
  }

  return (
    // The buttons move under the title when both do not fit, so the title is never cut to a
    // few letters beside them.
    <div className="flex flex-wrap items-center gap-3">
      <BackButton onClick={() => navigate("/results")} />
      <div className="flex-1 min-w-0 basis-60">
        <h1 className="text-lg font-semibold text-surface-100 truncate">{title}</h1>
        {result && (
          <p className="text-xs text-surface-500">
            {[
              formatDuration(result.duration),
              `${result.segments.length} segments`,
              `${result.speakers.length} speakers`,
            ].join(" · ")}
          </p>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-2 ml-auto">
        <button
          type="button"
          onClick={() => {
            if (result) void copy(copyText(result.segments, names));
          }}
          className={HEADER_BUTTON}
        >
          {copied ? (
            <CircleCheck size={14} aria-hidden="true" />
          ) : (
            <Copy size={14} aria-hidden="true" />
          )}
          {copied ? "Copied" : "Copy"}
        </button>
        {Object.entries(result?.output_files ?? {}).map(([format, filename]) => (
          <button key={format} type="button" onClick={() => download(filename)} className={HEADER_BUTTON}>
            <Download size={14} aria-hidden="true" />.{format}
          </button>
        ))}
      </div>
    </div>
  );
}
