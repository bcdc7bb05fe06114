import { Loader2 } from "lucide-react";

/** Stands in while a page group's chunk loads. */
export function PageLoading() {
  return (
    <div role="status" aria-label="Loading page" className="flex justify-center py-16">
      <Loader2 size={24} className="text-surface-500 animate-spin" aria-hidden="true" />
    </div>
  );
}
