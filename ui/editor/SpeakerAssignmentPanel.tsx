import { Users } from "lucide-react";
import type { SpeakerProfile } from "../api/operations/speakers";
import { assignSpeaker, speakerCounts, type EditorLine } from "./lineOps";

interface SpeakerAssignmentPanelProps {
  lines: readonly EditorLine[];
  profiles: readonly SpeakerProfile[];
  readOnly: boolean;
  update: (change: (lines: readonly EditorLine[]) => EditorLine[]) => void;
}

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

export function SpeakerAssignmentPanel({ lines, profiles, readOnly, update }: SpeakerAssignmentPanelProps) {
  const rows = speakerCounts(lines);
  return (
    <div className="bg-surface-900 border border-surface-800 rounded-xl p-4 space-y-3" data-testid="speaker-assignment">
      <div className="flex items-center justify-between">
        <h3 className="flex items-center gap-2 text-sm font-semibold text-surface-200">
          <Users size={16} />
          Speaker Assignment
        </h3>
        <span className="text-xs text-surface-500">{`${plural(profiles.length, "profile")} available`}</span>
      </div>
      {rows.length === 0 ? (
        <p className="text-sm text-surface-500">No speakers in transcript yet. Add segments to see speakers.</p>
      ) : (
        <ul className="space-y-2">
          {rows.map(([label, count]) => (
            <li key={label} data-testid="speaker-row" className="flex items-center gap-3">
              <span className="w-40 truncate font-mono text-sm text-primary-400" title={label}>
                {label}
              </span>
              <span className="text-xs text-surface-500">{`(${plural(count, "segment")})`}</span>
              {profiles.length > 0 ? (
                <select
                  aria-label={`Assign ${label}`}
                  className="bg-surface-800 border border-surface-700 rounded px-2 py-1 text-xs text-surface-200 disabled:opacity-50"
                  value=""
                  disabled={readOnly}
                  onChange={(event) => {
                    const name = event.target.value;
                    if (name !== "") update((all) => assignSpeaker(all, label, name));
                  }}
                >
                  <option value="">Assign profile...</option>
                  {profiles.map((profile) => (
                    <option key={profile.id} value={profile.name}>
                      {profile.name}
                    </option>
                  ))}
                </select>
              ) : (
                <span className="text-xs italic text-surface-500">No profiles (enroll from Results page)</span>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
