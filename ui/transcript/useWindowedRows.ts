import { useVirtualizer, type VirtualItem, type Virtualizer } from "@tanstack/react-virtual";
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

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
  useReachableEnds(scrollElement, virtualizer);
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

const EDITABLE = "input, textarea, select, [contenteditable]:not([contenteditable=false])";

/** Whether an End or Home press is the list's to handle: a field keeps its own, and so does a shortcut. */
function isListKey(event: KeyboardEvent): boolean {
  if (event.key !== "End" && event.key !== "Home") return false;
  if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return false;
  return !(event.target instanceof Element && event.target.closest(EDITABLE) !== null);
}

/**
 * The list's ends are reached whatever took the view there. Below the rows measured so far the
 * list's height is an estimate, so whatever lands at the bottom (End, the scroll bar's thumb
 * dragged down, the wheel) uncovers rows whose measured heights move the bottom further down,
 * and the view would stop short of the last row. The virtualizer instead keeps aiming at the
 * end until the measured rows settle; the wheel turned back up lets go of it at once.
 *
 * The browser's own End and Home scroll by the estimate alone; they are replaced while the
 * focus is inside the list's scroller, or nowhere and the scroller was the last place pressed,
 * as the browser's own keys decide.
 */
function useReachableEnds(scrollElement: () => HTMLElement | null, virtualizer: Virtualizer<HTMLElement, Element>) {
  const latest = useRef({ scrollElement, virtualizer });
  latest.current = { scrollElement, virtualizer };
  useEffect(() => {
    let pressedInside = false;
    // Each landing at the bottom aims anew; aiming writes no scroll when the view is there.
    const toEnd = () => latest.current.virtualizer.scrollToEnd();
    const onPointerDown = (event: PointerEvent) => {
      const box = latest.current.scrollElement();
      pressedInside = box !== null && event.target instanceof Node && box.contains(event.target);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const box = latest.current.scrollElement();
      if (box === null || !isListKey(event)) return;
      const target = event.target instanceof Node ? event.target : null;
      const unfocused = target === null || target === document.body || target === document.documentElement;
      if (!(target !== null && box.contains(target) && !unfocused) && !(unfocused && pressedInside)) return;
      event.preventDefault();
      if (event.key === "End") toEnd();
      else latest.current.virtualizer.scrollToOffset(0);
    };
    const box = latest.current.scrollElement();
    const scrolled: HTMLElement | Window | null = box === document.documentElement ? window : box;
    // Read before the virtualizer's own listener draws the rows this scroll uncovers (a
    // capturing listener runs first), while the bottom is still where the view came to.
    const onScroll = () => {
      if (box !== null && box.scrollTop > 0 && box.scrollTop >= box.scrollHeight - box.clientHeight - 1)
        requestAnimationFrame(toEnd);
    };
    const onWheel = (event: WheelEvent) => {
      if (event.deltaY < 0) latest.current.virtualizer.cancelScroll();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    document.addEventListener("keydown", onKeyDown);
    scrolled?.addEventListener("scroll", onScroll, { capture: true, passive: true });
    scrolled?.addEventListener("wheel", onWheel as EventListener, { passive: true });
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      document.removeEventListener("keydown", onKeyDown);
      scrolled?.removeEventListener("scroll", onScroll, { capture: true });
      scrolled?.removeEventListener("wheel", onWheel as EventListener);
    };
  }, []);
}
