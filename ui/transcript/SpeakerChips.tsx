import { UserPlus } from "lucide-react";
import { speakerColor } from "../common/formats";
import type { SpeakerNames } from "./transcriptText";

interface SpeakerChipsProps {
  speakers: readonly string[];
  names: SpeakerNames;
  /** When given, each chip has a button that opens the enrolment of its voice. */
  onEnrollToggle?: (label: string) => void;
}

export function SpeakerChips({ speakers, names, onEnrollToggle }: SpeakerChipsProps) {
  if (speakers.length === 0) return null;
  return (
    <div className="flex flex-wrap items-center gap-3" data-testid="speaker-chips">
      {speakers.map((label) => (
        <div key={label} className="flex items-center gap-1">
          <span
            data-testid="speaker-chip"
            title={names[label] ? `${names[label]} (${label})` : label}
            className={`inline-flex items-center max-w-[16rem] px-2 py-0.5 rounded-md text-xs font-medium border ${speakerColor(label, speakers)}`}
          >
            {names[label] ? (
              <>
                <span className="truncate">{names[label]}</span>
                <span className="ml-1 opacity-50 text-[10px] shrink-0">{label}</span>
              </>
            ) : (
              <span className="truncate">{label}</span>
            )}
          </span>
          {onEnrollToggle && (
            <button
              type="button"
              title="Save voice profile"
              aria-label={`Save voice profile of ${label}`}
              onClick={() => onEnrollToggle(label)}
              className="p-0.5 rounded text-surface-500 hover:text-primary-400 transition-colors"
            >
              <UserPlus size={14} aria-hidden="true" />
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
