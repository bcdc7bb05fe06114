import { MapPin, MessageSquare, Users, type LucideIcon } from "lucide-react";
import type { DocumentSegment } from "../api/operations/editorial";
import { BackButton } from "../common/BackButton";

export interface PanelSwitches {
  speakers: boolean;
  index: boolean;
  annotations: boolean;
}

interface EditorHeaderProps {
  segment: DocumentSegment;
  switches: PanelSwitches;
  onToggle: (panel: keyof PanelSwitches) => void;
  onBack: () => void;
}

const SWITCHES: ReadonlyArray<readonly [keyof PanelSwitches, LucideIcon, string]> = [
  ["speakers", Users, "Speakers"],
  ["index", MapPin, "Index"],
  ["annotations", MessageSquare, "Annotations"],
];

export function EditorHeader({ segment, switches, onToggle, onBack }: EditorHeaderProps) {
  return (
    <div className="flex items-center gap-3">
      <BackButton onClick={onBack} />
      <div className="min-w-0">
        <h1 className="text-xl font-bold text-surface-100 truncate">{segment.original_filename}</h1>
        <p className="text-xs text-surface-500">{`Segment ${segment.segment_index + 1}`}</p>
      </div>
      <div className="ml-auto flex items-center gap-2">
        {SWITCHES.map(([panel, Icon, word]) => (
          <button
            key={panel}
            type="button"
            aria-pressed={switches[panel]}
            className={
              switches[panel]
                ? "flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm bg-primary-600/20 text-primary-400 border border-primary-500"
                : "flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm bg-surface-800 border border-surface-700 text-surface-400"
            }
            onClick={() => onToggle(panel)}
          >
            <Icon size={14} />
            {word}
          </button>
        ))}
      </div>
    </div>
  );
}
