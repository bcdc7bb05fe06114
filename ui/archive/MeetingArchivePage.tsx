import { Archive, Calendar, Loader2 } from "lucide-react";
import { useState } from "react";
import { useNavigate } from "react-router";
import { ArchiveHitList } from "./ArchiveHitList";
import { ArchiveMeetingCard } from "./ArchiveMeetingCard";
import { ArchiveSearchBar } from "./ArchiveSearchBar";
import { currentPeriod, periodLabel, stepMonth, type Period } from "./archiveText";
import { useArchiveMonth } from "./useArchiveMonth";
import { useArchiveSearch } from "./useArchiveSearch";
import { AnyOrOneSelect } from "../common/AnyOrOneSelect";

const STEP = "px-3 py-1.5 bg-surface-800 hover:bg-surface-700 text-surface-300 rounded-lg text-sm";

export function MeetingArchivePage() {
  const [period, setPeriod] = useState<Period>(() => currentPeriod());
  const [body, setBody] = useState("");
  const { meetings, loading, bodies } = useArchiveMonth(body, period);
  const { hits, search, clear } = useArchiveSearch();
  const navigate = useNavigate();
  const open = (id: string) => navigate(`/archive/${encodeURIComponent(id)}`);

  return (
    <div className="max-w-5xl mx-auto p-6 space-y-6">
      <h1 className="flex items-center gap-3 text-2xl font-bold text-surface-100">
        <Archive size={24} className="text-primary-400" aria-hidden="true" />
        Meeting Archive
      </h1>

      <ArchiveSearchBar onSearch={search} bodies={bodies} />

      {hits !== null ? (
        <ArchiveHitList hits={hits} onOpen={open} onClear={clear} />
      ) : (
        <>
          <div className="flex items-center justify-between gap-4">
            <div>
              {bodies.length > 0 && (
                <AnyOrOneSelect
                  label="Body"
                  anyText="All bodies"
                  options={bodies}
                  value={body}
                  onChange={setBody}
                  className="px-3 py-2 bg-surface-800 border border-surface-700 rounded-lg text-sm text-surface-100"
                />
              )}
            </div>
            <div className="flex items-center gap-2">
              <button
                type="button"
                aria-label="Previous month"
                onClick={() => setPeriod((p) => stepMonth(p, -1))}
                className={STEP}
              >
                {"<"}
              </button>
              <span data-testid="archive-period" className="w-24 text-center text-sm font-medium text-surface-200">
                {periodLabel(period)}
              </span>
              <button
                type="button"
                aria-label="Next month"
                onClick={() => setPeriod((p) => stepMonth(p, 1))}
                className={STEP}
              >
                {">"}
              </button>
            </div>
          </div>

          {loading ? (
            <div className="flex justify-center py-16">
              <Loader2 size={32} className="text-primary-400 animate-spin" data-testid="archive-loading" aria-hidden="true" />
            </div>
          ) : meetings.length === 0 ? (
            <div className="text-center py-16 text-surface-500">
              <Calendar size={48} className="mx-auto mb-4 opacity-30" aria-hidden="true" />
              <p>No published meetings for this period.</p>
            </div>
          ) : (
            <div className="space-y-3">
              {meetings.map((meeting) => (
                <ArchiveMeetingCard key={meeting.id} meeting={meeting} onOpen={open} />
              ))}
            </div>
          )}
        </>
      )}
    </div>
  );
}
