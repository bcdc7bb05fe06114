import { CircleAlert } from "lucide-react";

/** A refused action's reason in a red panel within the page, optionally behind an alert icon. */
export function ErrorBox({ text, withIcon = false }: { text: string; withIcon?: boolean }) {
  return (
    <div role="alert" className="flex items-center gap-2 p-3 rounded-lg bg-red-500/10 border border-red-500/30 text-red-300 text-sm">
      {withIcon && <CircleAlert size={16} aria-hidden="true" />}
      {text}
    </div>
  );
}
