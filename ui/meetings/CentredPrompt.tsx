import type { ReactNode } from "react";

interface PromptProps {
  icon: ReactNode;
  text: string;
  action: string;
  onAction: () => void;
}

export function CentredPrompt({ icon, text, action, onAction }: PromptProps) {
  return (
    <div className="text-center py-12 text-surface-500 space-y-3">
      {icon}
      <p>{text}</p>
      <button
        type="button"
        onClick={onAction}
        className="px-3 py-1.5 bg-primary-600 hover:bg-primary-700 text-white text-sm rounded-lg transition-colors"
      >
        {action}
      </button>
    </div>
  );
}
