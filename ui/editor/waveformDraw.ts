import type { Peak } from "./useWaveform";

export const PLAYED_COLOR = "#3b82f6";
export const REST_COLOR = "#475569";
export const PLAYHEAD_COLOR = "#60a5fa";

export interface Bar {
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
}

/** A duration the media element reports as NaN or Infinity counts as none. */
export function usableDuration(duration: number): number {
  return Number.isFinite(duration) && duration > 0 ? duration : 0;
}

/**
 * The rectangles of one redraw: a column per CSS pixel showing the pair at floor(c × n / W)
 * (pairs in between are skipped, not merged), then the playhead.
 */
export function waveformBars(
  peaks: readonly Peak[],
  width: number,
  height: number,
  currentTime: number,
  duration: number,
): Bar[] {
  const n = peaks.length;
  const columns = Math.floor(width);
  const step = n / columns;
  const playhead = duration > 0 ? (currentTime / duration) * columns : 0;
  const mid = height / 2;
  const bars: Bar[] = [];
  for (let c = 0; c < columns; c++) {
    const i = Math.floor(c * step);
    if (i >= n) break;
    const [min, max] = peaks[i];
    const top = mid - max * mid;
    const bottom = mid - min * mid;
    bars.push({
      x: c,
      y: top,
      width: 1,
      height: Math.max(bottom - top, 1),
      color: c < playhead ? PLAYED_COLOR : REST_COLOR,
    });
  }
  bars.push({ x: playhead, y: 0, width: 2, height, color: PLAYHEAD_COLOR });
  return bars;
}

/** Whole device pixels for a CSS size, so the strip stays crisp at fractional ratios. */
export function backingSize(cssWidth: number, cssHeight: number, ratio: number) {
  return { width: Math.round(cssWidth * ratio), height: Math.round(cssHeight * ratio) };
}

export function paintBars(context: CanvasRenderingContext2D, bars: readonly Bar[], width: number, height: number) {
  context.clearRect(0, 0, width, height);
  for (const bar of bars) {
    context.fillStyle = bar.color;
    context.fillRect(bar.x, bar.y, bar.width, bar.height);
  }
}
