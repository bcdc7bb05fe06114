import { useVirtualizer, type VirtualItem, type Virtualizer } from "@tanstack/react-virtual";
import { useLayoutEffect, useRef, useState, type RefObject } from "react";

/** The nearest ancestor that scrolls vertically; the document's when none does. */
export function scrollParent(node: Element | null): HTMLElement {
  for (let element = node?.parentElement; element; element = element.parentElement) {
    const { overflowY } = getComputedStyle(element);
    if (overflowY === "auto" || overflowY === "scroll") return element;
  }
  return document.documentElement;
}

interface WindowedRowsOptions {
  count: number;
  /** A guess at a row's height before it is measured. */
  estimateSize: number;
  /** Space between rows, as the list's own spacing class draws it. */
  gap?: number;
  /** The box that scrolls the list, when the list owns one; else its nearest scrolling ancestor. */
  scroller?: RefObject<HTMLElement | null>;
  /** Stable while the rows stay the same: a new function makes the list measure its rows anew. */
  getItemKey?: (index: number) => number | string;
}

export interface WindowedRows<List extends HTMLElement> {
  listRef: RefObject<List | null>;
  virtualizer: Virtualizer<HTMLElement, Element>;
  rows: VirtualItem[];
  /** Padding that stands in for the rows above and below the window, keeping the rows in flow. */
  padding: { paddingTop: number; paddingBottom: number };
}

/**
 * Only the rows in and near the visible part of a long list are mounted; each row is measured
 * once drawn, so rows of any height take their place. A row's data must live outside it:
 * a row that leaves the window is unmounted.
 */
export function useWindowedRows<List extends HTMLElement>({
  count,
  estimateSize,
  gap = 0,
  scroller,
  getItemKey,
}: WindowedRowsOptions): WindowedRows<List> {
  const listRef = useRef<List>(null);
  const found = useRef<HTMLElement | null>(null);
  const scrollElement = () => {
    if (scroller) return scroller.current;
    found.current ??= listRef.current && scrollParent(listRef.current);
    return found.current;
  };
  // Where the list starts inside the scrolled content: whatever lies above it (a header, a
  // panel that opens) shifts which rows are visible.
  const [margin, setMargin] = useState(0);
  useLayoutEffect(() => {
    const list = listRef.current;
    const box = scrollElement();
    if (!list || !box) return;
    const measure = () =>
      setMargin(Math.round(list.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    for (const child of box.children) observer.observe(child);
    return () => observer.disconnect();
    // The list and its scroller stay for the component's life.
  }, []);

  const virtualizer = useVirtualizer<HTMLElement, Element>({
    count,
    getScrollElement: scrollElement,
    estimateSize: () => estimateSize,
    gap,
    overscan: 8,
    scrollMargin: margin,
    getItemKey,
  });
  const rows = virtualizer.getVirtualItems();
  const first = rows[0];
  const last = rows.at(-1);
  const padding =
    first === undefined || last === undefined
      ? { paddingTop: 0, paddingBottom: 0 }
      : {
          paddingTop: first.start - margin,
          paddingBottom: Math.max(0, virtualizer.getTotalSize() - (last.end - margin)),
        };
  return { listRef, virtualizer, rows, padding };
}
