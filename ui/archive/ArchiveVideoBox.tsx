import type { SyntheticEvent, RefObject } from "react";
import type { TranscriptLine } from "../api/types";

interface ArchiveVideoBoxProps {
  source: string | undefined;
  videoRef: RefObject<HTMLVideoElement | null>;
  caption: TranscriptLine | undefined;
  onTimeUpdate: (event: SyntheticEvent<HTMLVideoElement>) => void;
  onLoadedMetadata: (event: SyntheticEvent<HTMLVideoElement>) => void;
}

export function ArchiveVideoBox({ source, videoRef, caption, onTimeUpdate, onLoadedMetadata }: ArchiveVideoBoxProps) {
  return (
    <div className="relative aspect-video bg-black rounded-xl overflow-hidden">
      {source !== undefined ? (
        <video
          ref={videoRef}
          src={source}
          controls
          data-testid="archive-video"
          onTimeUpdate={onTimeUpdate}
          onLoadedMetadata={onLoadedMetadata}
          className="w-full h-full"
        />
      ) : (
        <div className="flex items-center justify-center w-full h-full bg-surface-900 text-surface-500">
          No video available
        </div>
      )}
      {caption !== undefined && (
        <div
          data-testid="caption-overlay"
          className="absolute bottom-12 left-1/2 -translate-x-1/2 max-w-[80%] px-3 py-1 rounded text-center text-sm bg-black/80 text-white pointer-events-none"
        >
          {`[${caption.speaker}] ${caption.text}`}
        </div>
      )}
    </div>
  );
}
