import { useCallback, useEffect, useState, type RefObject } from "react";

export const PLAYBACK_SPEEDS: readonly number[] = [0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3];
const SLOWEST = PLAYBACK_SPEEDS[0];
const FASTEST = PLAYBACK_SPEEDS[PLAYBACK_SPEEDS.length - 1];

export function clampSpeed(speed: number): number {
  return Math.min(FASTEST, Math.max(SLOWEST, speed));
}

/** The listed speed next to `speed` in direction `step`, or none at either end or off the list. */
export function neighbourSpeed(speed: number, step: 1 | -1): number | undefined {
  const index = PLAYBACK_SPEEDS.indexOf(speed);
  if (index === -1) return undefined;
  return PLAYBACK_SPEEDS[index + step];
}

export function usePlaybackSpeed(media: RefObject<HTMLMediaElement | null>) {
  const [speed, setSpeed] = useState(1);

  const applySpeed = useCallback(
    (value: number) => {
      const next = clampSpeed(value);
      setSpeed(next);
      if (media.current) media.current.playbackRate = next;
    },
    [media],
  );

  useEffect(() => {
    if (media.current) media.current.playbackRate = speed;
  }, [media, speed]);

  const step = (direction: 1 | -1) => {
    const next = neighbourSpeed(speed, direction);
    if (next !== undefined) applySpeed(next);
  };

  return {
    speed,
    applySpeed,
    speedUp: () => step(1),
    speedDown: () => step(-1),
    resetSpeed: () => applySpeed(1),
    speeds: PLAYBACK_SPEEDS,
  };
}
