import type { LucideIcon } from "lucide-react";

// Each look is one complete class literal, as the style sheet generator only finds literals.
const LOOKS = {
  primary: "p-1.5 rounded text-surface-400 hover:text-primary-400 transition-colors",
  danger: "p-1.5 rounded text-surface-400 hover:text-red-400 disabled:opacity-50 transition-colors",
  /** Shown when the row under the pointer is; rows carry the "group" class. */
  dangerOnHover:
    "p-1.5 rounded text-surface-400 hover:text-red-400 opacity-0 group-hover:opacity-100 disabled:opacity-50 transition-colors",
} as const;

interface IconButtonProps {
  /** Tooltip and accessible name. */
  label: string;
  icon: LucideIcon;
  look: keyof typeof LOOKS;
  onClick: () => void;
  disabled?: boolean;
}

/** A small button that shows only an icon, named by its label. */
export function IconButton({ label, icon: Icon, look, onClick, disabled = false }: IconButtonProps) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className={LOOKS[look]}
    >
      <Icon size={16} aria-hidden="true" />
    </button>
  );
}
