import { ClipboardList, User } from "lucide-react";
import { useEffect } from "react";
import { useNavigate } from "react-router";
import { useAppStore } from "../api/useAppStore";
import { CompletedRow, InProgressRow } from "./DocumentRows";

export const DOCUMENTS_POLL_MS = 10_000;

export function EditorialReviewPage() {
  const documents = useAppStore((s) => s.documents);
  const editorName = useAppStore((s) => s.editorName);
  const setEditorName = useAppStore((s) => s.setEditorName);
  const refreshDocuments = useAppStore((s) => s.refreshDocuments);
  const navigate = useNavigate();

  useEffect(() => {
    void refreshDocuments();
    const timer = setInterval(() => void refreshDocuments(), DOCUMENTS_POLL_MS);
    return () => clearInterval(timer);
  }, [refreshDocuments]);

  const inProgress = documents.filter((d) => d.status !== "complete");
  const completed = documents.filter((d) => d.status === "complete");
  const open = (id: string) => navigate(`/editorial/${id}`);

  return (
    <div className="p-6 max-w-4xl mx-auto space-y-6">
      <h1 className="flex items-center gap-2 text-xl font-semibold text-surface-100">
        <ClipboardList size={22} className="text-primary-400" aria-hidden="true" />
        Editorial Review
      </h1>

      <div className="bg-surface-900 border border-surface-700 rounded-xl p-4">
        <label className="flex items-center gap-3">
          <User size={16} className="text-surface-400" aria-hidden="true" />
          <span className="text-sm font-medium text-surface-300 whitespace-nowrap">Your Name</span>
          <input
            type="text"
            value={editorName}
            onChange={(event) => setEditorName(event.target.value)}
            placeholder="Enter your name to claim segments..."
            className="flex-1 bg-surface-800 border border-surface-600 rounded-lg px-3 py-2 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500"
          />
        </label>
      </div>

      {inProgress.length > 0 && (
        <section className="space-y-3">
          <h2 className="text-sm font-medium text-surface-400 uppercase tracking-wider">In Progress</h2>
          {inProgress.map((document) => (
            <InProgressRow key={document.id} document={document} onOpen={() => open(document.id)} />
          ))}
        </section>
      )}

      {completed.length > 0 && (
        <section className="space-y-3">
          <h2 className="text-sm font-medium text-surface-400 uppercase tracking-wider">Completed</h2>
          {completed.map((document) => (
            <CompletedRow key={document.id} document={document} onOpen={() => open(document.id)} />
          ))}
        </section>
      )}

      {documents.length === 0 && (
        <div className="text-center py-16 text-surface-500">
          <ClipboardList size={48} className="mx-auto mb-3 opacity-50" aria-hidden="true" />
          <p>No documents yet</p>
          <p className="text-xs mt-1">
            Enable editorial mode in watch folder settings, then drop video segments into subfolders.
          </p>
        </div>
      )}
    </div>
  );
}
