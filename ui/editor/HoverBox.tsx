import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";

/** Room kept between a hover box and the window's edges, and between it and what it labels. */
export const HOVER_MARGIN = 4;

interface Rect {
  left: number;
  top: number;
  bottom: number;
}

/**
 * Where a box of `width` × `height` goes for a thing at `anchor`: just above it, starting at
 * its left, moved left as far as the window's right edge asks, and below it when there is no
 * room above. Coordinates are the window's.
 */
export function placeHoverBox(
  anchor: Rect,
  width: number,
  height: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const widest = Math.max(HOVER_MARGIN, viewport.width - width - HOVER_MARGIN);
  const left = Math.max(HOVER_MARGIN, Math.min(anchor.left, widest));
  const above = anchor.top - HOVER_MARGIN - height;
  const top = above >= HOVER_MARGIN ? above : anchor.bottom + HOVER_MARGIN;
  return { left, top };
}

interface HoverBoxProps {
  /** What the box labels; it is measured when the box is drawn. */
  anchor: Element;
  className: string;
  children: ReactNode;
}

/**
 * A small box over everything else, placed by the window rather than by its parent: a box
 * that clips what it holds (a rounded media box, a strip) cannot cut it off.
 */
export function HoverBox({ anchor, className, children }: HoverBoxProps) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const own = box.current;
    if (!own) return;
    const { width, height } = own.getBoundingClientRect();
    const viewport = { width: document.documentElement.clientWidth || window.innerWidth, height: window.innerHeight };
    setPlace(placeHoverBox(anchor.getBoundingClientRect(), width, height, viewport));
  }, [anchor]);
  return createPortal(
    <div
      ref={box}
      role="tooltip"
      className={className}
      // Drawn once unseen to be measured, then where it fits.
      style={place === null ? { position: "fixed", left: 0, top: 0, visibility: "hidden" } : { position: "fixed", ...place }}
    >
      {children}
    </div>,
    document.body,
  );
}
