import { Download } from "lucide-react";
import { useState } from "react";
import { apiClient } from "../api/ApiClient";
import { SaveFileLink } from "../common/SaveFileLink";
import { messageOf } from "../common/messageOf";

// The file keeps the name the server gives it: the meeting's title.
export function CaptionFileLink({ meetingId }: { meetingId: string }) {
  const [error, setError] = useState("");

  return (
    <>
      <SaveFileLink
        url={apiClient.archiveCaptionUrl(meetingId, "vtt")}
        onStart={() => setError("")}
        onFailure={(failure: unknown) => setError(messageOf(failure, String(failure)))}
        className="flex items-center gap-2 px-3 py-1.5 rounded-lg text-sm bg-surface-800 text-surface-400 hover:text-surface-200"
      >
        <Download size={16} aria-hidden="true" />
        VTT
      </SaveFileLink>
      {error !== "" && <span className="text-sm text-red-400">{error}</span>}
    </>
  );
}
