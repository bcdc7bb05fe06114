import { Filter } from "lucide-react";

/** The funnel beside a search box that shows or hides its filters; pressed while they show. */
export function FiltersToggle({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      aria-label="Filters"
      aria-pressed={open}
      onClick={onToggle}
      className={
        open
          ? "p-2.5 rounded-lg border bg-primary-600/20 border-primary-500 text-primary-400"
          : "p-2.5 rounded-lg border bg-surface-800 border-surface-700 text-surface-400 hover:text-surface-200"
      }
    >
      <Filter size={18} aria-hidden="true" />
    </button>
  );
}
