import { ChevronLeft } from "lucide-react";

/** The chevron at the start of a page's title that leads one level up. */
export function BackButton({ onClick, label = "Back" }: { onClick: () => void; label?: string }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className="p-1 rounded text-surface-400 hover:text-surface-200 transition-colors"
    >
      <ChevronLeft size={20} aria-hidden="true" />
    </button>
  );
}
