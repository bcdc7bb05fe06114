import type { ReactNode } from "react";

/** A failure of an action the user started, in red across the page. */
export function ErrorBanner({ children }: { children: ReactNode }) {
  return (
    <div
      role="alert"
      className="bg-red-900/20 border border-red-500/30 rounded-lg px-4 py-2 text-sm text-red-400"
    >
      {children}
    </div>
  );
}
