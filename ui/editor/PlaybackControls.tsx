import { FastForward, Pause, Play, Rewind, SkipBack, SkipForward } from "lucide-react";

interface PlaybackControlsProps {
  playing: boolean;
  speed: number;
  speeds: readonly number[];
  onPlayPause: () => void;
  onRewind: (seconds: number) => void;
  onForward: (seconds: number) => void;
  onSpeedChange: (speed: number) => void;
}

const ICON_BUTTON = "p-1.5 rounded text-surface-400 hover:text-surface-100 transition-colors";

export function PlaybackControls({
  playing,
  speed,
  speeds,
  onPlayPause,
  onRewind,
  onForward,
  onSpeedChange,
}: PlaybackControlsProps) {
  return (
    <div className="flex items-center gap-2">
      <button type="button" className={ICON_BUTTON} title="Rewind 5s (F3)" onClick={() => onRewind(5)}>
        <Rewind size={16} />
      </button>
      <button type="button" className={ICON_BUTTON} title="Rewind 1s" onClick={() => onRewind(1)}>
        <SkipBack size={14} />
      </button>
      <button
        type="button"
        className="p-2 rounded-full bg-primary-600 hover:bg-primary-500 text-white transition-colors"
        title="Play/Pause (Space)"
        onClick={onPlayPause}
      >
        {playing ? <Pause size={18} /> : <Play size={18} />}
      </button>
      <button type="button" className={ICON_BUTTON} title="Forward 1s" onClick={() => onForward(1)}>
        <SkipForward size={14} />
      </button>
      <button type="button" className={ICON_BUTTON} title="Forward 5s (F4)" onClick={() => onForward(5)}>
        <FastForward size={16} />
      </button>
      <select
        aria-label="Playback speed"
        className="ml-2 bg-surface-800 border border-surface-700 rounded px-2 py-1 text-xs text-surface-200"
        value={speed}
        onChange={(event) => onSpeedChange(Number(event.target.value))}
      >
        {speeds.map((option) => (
          <option key={option} value={option}>
            {`${option}x`}
          </option>
        ))}
      </select>
    </div>
  );
}
