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

export const FIELD_LABEL = "block text-xs font-medium text-surface-400 mb-1";
export const TEXT_INPUT =
  "w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-2 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500";
export const MONO_INPUT =
  "w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-2 text-sm font-mono text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500";
