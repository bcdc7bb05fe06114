import { useCallback, useEffect, useLayoutEffect, useRef, type MouseEvent } from "react";
import type { Peak } from "./useWaveform";
import { backingSize, paintBars, waveformBars } from "./waveformDraw";

interface WaveformViewProps {
  peaks: readonly Peak[];
  currentTime: number;
  duration: number;
  onSeek?: (seconds: number) => void;
  height?: number;
}

export function WaveformView({ peaks, currentTime, duration, onSeek, height = 64 }: WaveformViewProps) {
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const size = useRef({ width: 0, ratio: 1 });
  const latest = useRef({ peaks, currentTime, duration });
  latest.current = { peaks, currentTime, duration };

  const paint = useCallback(() => {
    const context = canvas.current?.getContext("2d");
    const { width, ratio } = size.current;
    if (!context || width <= 0) return;
    const { peaks: shownPeaks, currentTime: time, duration: length } = latest.current;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    paintBars(context, waveformBars(shownPeaks, width, height, time, length), width, height);
  }, [height]);

  // Setting a canvas's size clears it, also when the size stays the same (as on the resize
  // observer's first call), so every size set is followed by a redraw.
  const measure = useCallback(() => {
    const element = box.current;
    const target = canvas.current;
    if (!element || !target) return;
    const cssWidth = element.getBoundingClientRect().width;
    const r = window.devicePixelRatio || 1;
    const backing = backingSize(cssWidth, height, r);
    target.width = backing.width;
    target.height = backing.height;
    target.style.width = `${cssWidth}px`;
    target.style.height = `${height}px`;
    size.current = { width: cssWidth, ratio: r };
    paint();
  }, [height, paint]);

  const shown = peaks.length > 0;
  useLayoutEffect(() => {
    if (!shown) return;
    measure();
    const element = box.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [shown, measure]);

  useEffect(() => paint(), [paint, peaks, currentTime, duration]);

  if (!shown) return null;

  const seek = (event: MouseEvent<HTMLDivElement>) => {
    const target = canvas.current;
    if (!onSeek || !target || duration <= 0) return;
    const rect = target.getBoundingClientRect();
    if (rect.width <= 0) return;
    onSeek(((event.clientX - rect.left) / rect.width) * duration);
  };

  return (
    <div ref={box} className="w-full cursor-pointer" onClick={seek} data-testid="waveform">
      <canvas ref={canvas} className="block" />
    </div>
  );
}
