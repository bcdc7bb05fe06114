import type { ReactNode } from "react";

/** A small capitalised heading over one panel. */
export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section>
      <h2 className="text-sm font-medium text-surface-400 uppercase tracking-wider mb-3">{title}</h2>
      <div className="bg-surface-900 border border-surface-700 rounded-xl p-4">{children}</div>
    </section>
  );
}
