// Playback across the parts of a meeting. A seek into another part switches the source and
// waits for the new part's metadata before it sets the position, since a position set
// before then is lost when the new source loads.

import { useRef, useState, type SyntheticEvent } from "react";
import type { VideoPart } from "../api/operations/archive";
import { meetingTime, placeTime } from "./videoTimeline";

function play(video: HTMLVideoElement) {
  // Autoplay may be refused; the user can still press play.
  video.play()?.catch(() => {});
}

export function usePartPlayer(parts: readonly VideoPart[]) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const pendingPosition = useRef<number | null>(null);
  const [selected, setSelected] = useState(0);
  const [mediaTime, setMediaTime] = useState(0);

  /** Plays from a meeting time; does nothing while no video is shown. */
  const seek = (time: number) => {
    const video = videoRef.current;
    if (video === null) return;
    const { part, position } = placeTime(parts, time, selected);
    if (part === selected) {
      video.currentTime = position;
      play(video);
      return;
    }
    pendingPosition.current = position;
    setSelected(part);
  };

  /** A chosen part starts at its beginning and waits for play. */
  const selectPart = (index: number) => {
    pendingPosition.current = null;
    setSelected(index);
  };

  const onLoadedMetadata = (event: SyntheticEvent<HTMLVideoElement>) => {
    const position = pendingPosition.current;
    if (position === null) return;
    pendingPosition.current = null;
    event.currentTarget.currentTime = position;
    play(event.currentTarget);
  };

  const onTimeUpdate = (event: SyntheticEvent<HTMLVideoElement>) => {
    setMediaTime(meetingTime(parts, selected, event.currentTarget.currentTime));
  };

  return { videoRef, selected, selectPart, seek, mediaTime, onLoadedMetadata, onTimeUpdate };
}
