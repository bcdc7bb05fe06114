import { Clock } from "lucide-react";
import { useState } from "react";
import { useNavigate, useParams } from "react-router";
import { segmentsOf, useAppStore } from "../api/useAppStore";
import { BackButton } from "../common/BackButton";
import { allReviewed } from "./claimRules";
import { MergeBox } from "./MergeBox";
import { progressPercent } from "./progress";
import { ReuploadBox } from "./ReuploadBox";
import { SegmentRow } from "./SegmentRow";
import { useDocumentExports } from "./useDocumentExports";
import { useDocumentPolling } from "./useDocumentPolling";
import { useSegmentClaims } from "./useSegmentClaims";
import { Spinner } from "../common/Spinner";
import { ErrorBox } from "../common/ErrorBox";

/** Keyed by the document, so nothing of one document's visit carries into another's. */
export function EditorialDocumentPage() {
  const { docId = "" } = useParams();
  return <DocumentView key={docId} docId={docId} />;
}

function DocumentView({ docId }: { docId: string }) {
  const navigate = useNavigate();
  const editorName = useAppStore((s) => s.editorName);
  // Only this document's own rows: never those of the document shown before it.
  const segments = useAppStore(segmentsOf(docId));
  const [error, setError] = useState("");
  const { document, reloadDocument, reloadSegments } = useDocumentPolling(docId);
  const claims = useSegmentClaims(editorName, reloadSegments, setError);
  const exports = useDocumentExports(docId, editorName, reloadDocument, setError);

  if (!document) {
    return (
      <div className="flex items-center justify-center gap-2 py-24 text-surface-400">
        <Spinner size={20} />
        Loading document...
      </div>
    );
  }

  const percent = progressPercent(document.reviewed_segments, document.total_segments);
  const complete = document.status === "complete";

  return (
    <div className="p-6 max-w-4xl mx-auto space-y-6">
      <div className="flex items-center gap-3">
        <BackButton onClick={() => navigate("/editorial")} />
        <h1 className="text-xl font-semibold text-surface-100 truncate">{document.name}</h1>
      </div>

      <div className="bg-surface-900 border border-surface-700 rounded-xl p-4">
        <div className="flex items-center justify-between text-sm">
          <span className="text-surface-300">
            Progress: {document.reviewed_segments}/{document.total_segments} segments reviewed
          </span>
          <span className="text-surface-200 font-medium">{percent}%</span>
        </div>
        <div className="h-2.5 bg-surface-700 rounded-full overflow-hidden mt-2">
          <div
            className="h-full bg-primary-500 rounded-full transition-all"
            style={{ width: `${percent}%` }}
            data-testid="document-progress"
          />
        </div>
      </div>

      {error !== "" && (
        <ErrorBox text={error} withIcon />
      )}

      {(allReviewed(segments) || complete) && (
        <MergeBox
          documentName={document.name}
          complete={complete}
          exportFiles={exports.exportFiles}
          merging={exports.merging}
          onMerge={() => void exports.merge()}
          onDownload={(filename) => void exports.download(filename)}
        />
      )}

      {complete && (
        <ReuploadBox
          uploading={exports.uploading}
          successText={exports.uploadSuccess}
          onUpload={(file) => void exports.upload(file)}
        />
      )}

      {segments.length === 0 ? (
        <div className="text-center py-12 text-surface-500">
          <Clock size={40} className="mx-auto mb-3 opacity-50" aria-hidden="true" />
          <p>No segments yet. Waiting for files to be ingested...</p>
        </div>
      ) : (
        <ul className="space-y-2">
          {segments.map((segment) => (
            <SegmentRow
              key={segment.id}
              segment={segment}
              editorName={editorName}
              busy={claims.busy.has(String(segment.id))}
              onGrab={() => void claims.grab(segment)}
              onRelease={() => void claims.release(segment)}
              onOpen={() => navigate(`/editorial/${docId}/segment/${segment.id}`)}
            />
          ))}
        </ul>
      )}
    </div>
  );
}
