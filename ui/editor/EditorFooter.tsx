import { CircleCheck, Loader2, Save } from "lucide-react";

interface EditorFooterProps {
  unsaved: boolean;
  savedOnce: boolean;
  saving: boolean;
  submitting: boolean;
  /** False without an editor name: nothing can be saved, and the footer says why. */
  canSave: boolean;
  onSave: () => void;
  onSubmit: () => void;
}

export function EditorFooter({ unsaved, savedOnce, saving, submitting, canSave, onSave, onSubmit }: EditorFooterProps) {
  return (
    <div className="flex items-center justify-between gap-4 bg-surface-900 border border-surface-800 rounded-xl px-4 py-3">
      <div className="flex flex-wrap items-center gap-3 text-sm">
        {unsaved ? (
          <span className="text-yellow-400">Unsaved changes</span>
        ) : (
          savedOnce && <span className="text-emerald-400">All changes saved</span>
        )}
        <span className="text-xs text-surface-600">Space=play/pause | F3=rewind | F4=forward | Ctrl+S=save</span>
        {!canSave && (
          <span role="status" className="text-xs text-amber-300">
            Set your name on the Editorial dashboard to save or submit.
          </span>
        )}
      </div>
      <div className="flex items-center gap-2">
        <button
          type="button"
          className="flex items-center gap-2 px-4 py-2 rounded-lg bg-surface-800 hover:bg-surface-700 border border-surface-700 text-sm text-surface-200 disabled:opacity-50"
          disabled={!canSave || saving || !unsaved}
          onClick={onSave}
        >
          {saving ? <Loader2 size={16} className="animate-spin" /> : <Save size={16} />}
          Save
        </button>
        <button
          type="button"
          className="flex items-center gap-2 px-4 py-2 rounded-lg bg-primary-600 hover:bg-primary-500 text-sm text-white disabled:opacity-50"
          disabled={!canSave || submitting}
          onClick={onSubmit}
        >
          {submitting ? <Loader2 size={16} className="animate-spin" /> : <CircleCheck size={16} />}
          Submit Review
        </button>
      </div>
    </div>
  );
}
