import { Download } from "lucide-react";
import { useState, type MouseEvent } from "react";
import { apiClient } from "../api/ApiClient";

// A browser saves the caption file itself, since the server sends it as an attachment. The
// desktop shell follows no link away from its own pages, so there the link alone would do
// nothing; the click goes through the shell's save dialog instead.
export function CaptionFileLink({ meetingId }: { meetingId: string }) {
  const url = apiClient.archiveCaptionUrl(meetingId, "vtt");
  const [error, setError] = useState("");

  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!window.__VELMORA__) return;
    event.preventDefault();
    setError("");
    apiClient
      ._triggerDownload(url, `meeting-${meetingId.replace(/[\\/]/g, "_")}.vtt`)
      .catch((failure: unknown) => setError(failure instanceof Error ? failure.message : String(failure)));
  };

  return (
    <>
      <a
        href={url}
        download
        onClick={onClick}
        className="flex items-center gap-2 px-3 py-1.5 rounded-lg text-sm bg-surface-800 text-surface-400 hover:text-surface-200"
      >
        <Download size={16} aria-hidden="true" />
        VTT
      </a>
      {error !== "" && <span className="text-sm text-red-400">{error}</span>}
    </>
  );
}
