import type { Key, ReactNode, RefObject } from "react";
import type { WindowedRows } from "./useWindowedRows";

/** What a drawn row needs: its key, and the ref and `data-index` by which it is measured. */
export interface WindowedRow {
  key: Key;
  index: number;
  measure: (node: Element | null) => void;
}

interface WindowedListProps<T> {
  items: readonly T[];
  /**
   * The window over `items`, from useWindowedRows in the component that owns the scrolling
   * box: that box's ref is set only after the layout effects of what it contains have run.
   */
  windowed: WindowedRows<HTMLElement>;
  /** The list's own element: a list of items, or a plain box. */
  as?: "ul" | "div";
  className?: string;
  testId?: string;
  children: (item: T, row: WindowedRow) => ReactNode;
}

/**
 * A long list of which only the rows in and near view are mounted, with padding above and
 * below standing in for the rest. Each row is drawn by `children` and must put the row's ref
 * and `data-index` on its outer element.
 */
export function WindowedList<T>({ items, windowed, as = "div", className, testId, children }: WindowedListProps<T>) {
  const { listRef, virtualizer, rows, padding } = windowed;
  const drawn = rows.map((row) =>
    children(items[row.index], { key: row.key, index: row.index, measure: virtualizer.measureElement }),
  );
  return as === "ul" ? (
    <ul ref={listRef as RefObject<HTMLUListElement | null>} className={className} data-testid={testId} style={padding}>
      {drawn}
    </ul>
  ) : (
    <div ref={listRef as RefObject<HTMLDivElement | null>} className={className} data-testid={testId} style={padding}>
      {drawn}
    </div>
  );
}
