import { useNavigate } from "react-router";
import type { Meeting } from "../api/types";
import { capitalizeWords } from "./meetingText";

export function DetailsTab({ meeting }: { meeting: Meeting }) {
  const navigate = useNavigate();
  const rows: [string, string][] = [
    ["Type:", capitalizeWords(meeting.meeting_type)],
    ["Body:", meeting.body_name || "—"],
    ["Location:", meeting.location || "—"],
    ["Scheduled:", meeting.scheduled_start || "—"],
    ["Document:", meeting.document_id || "Not linked"],
    ["Public:", meeting.is_public ? "Yes" : "No"],
  ];
  return (
    <div className="bg-surface-900 border border-surface-700 rounded-xl p-4 space-y-4">
      <dl className="grid grid-cols-2 gap-3 text-sm">
        {rows.map(([label, value]) => (
          <div key={label} className="text-surface-200">
            <dt className="inline text-surface-500">{label}</dt> <dd className="inline">{value}</dd>
          </div>
        ))}
      </dl>
      {meeting.document_id ? (
        <button
          type="button"
          onClick={() => navigate(`/editorial/${meeting.document_id}`)}
          className="text-sm text-primary-400 hover:text-primary-300"
        >
          View linked document
        </button>
      ) : null}
    </div>
  );
}
