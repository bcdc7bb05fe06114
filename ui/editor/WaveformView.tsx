import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from "react";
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
  const [width, setWidth] = useState(0);
  const [ratio, setRatio] = useState(1);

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
    setWidth(cssWidth);
    setRatio(r);
  }, [height]);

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

  useEffect(() => {
    const context = canvas.current?.getContext("2d");
    if (!context || width <= 0) return;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    paintBars(context, waveformBars(peaks, width, height, currentTime, duration), width, height);
  }, [peaks, width, ratio, height, currentTime, duration]);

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
