import { useCallback, useRef, useState } from "react";
import { usableDuration } from "./waveformDraw";

function tryPlay(media: HTMLMediaElement) {
  try {
    // A refused start (nothing loaded yet, autoplay rules) is not an error here.
    void Promise.resolve(media.play()).catch(() => {});
  } catch {
    // Same as above, for engines that throw instead of rejecting.
  }
}

/** The media element's time, duration and play state as the page sees them, and its actions. */
export function useMediaMirror() {
  const media = useRef<HTMLVideoElement | null>(null);
  const [currentTime, setCurrentTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [playing, setPlaying] = useState(false);

  const seek = useCallback((seconds: number) => {
    const element = media.current;
    if (!element) return;
    element.currentTime = seconds;
    tryPlay(element);
  }, []);

  const playPause = useCallback(() => {
    const element = media.current;
    if (!element) return;
    if (element.paused) tryPlay(element);
    else element.pause();
  }, []);

  const back = useCallback((seconds: number) => {
    const element = media.current;
    if (!element) return;
    element.currentTime = Math.max(0, element.currentTime - seconds);
  }, []);

  const ahead = useCallback((seconds: number) => {
    const element = media.current;
    if (!element) return;
    element.currentTime = Math.min(usableDuration(element.duration), element.currentTime + seconds);
  }, []);

  const events = {
    onTimeUpdate: () => setCurrentTime(media.current?.currentTime ?? 0),
    onDurationChange: () => setDuration(usableDuration(media.current?.duration ?? 0)),
    onPlay: () => setPlaying(true),
    onPause: () => setPlaying(false),
  };

  return { media, currentTime, duration, playing, seek, playPause, back, ahead, events };
}
