import { Plus } from "lucide-react";
import { useCallback, useState } from "react";
import type { NewMotion } from "../api/operations/meetings";
import type { AgendaItem } from "../api/types";
import { useHeldAction } from "./useHeldAction";

const INPUT =
  "w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-1.5 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500";

interface Props {
  agenda: AgendaItem[];
  /** Resolves true when the motion was created. */
  onCreate: (motion: NewMotion) => Promise<boolean>;
}

export function MotionForm({ agenda, onCreate }: Props) {
  const [motionText, setMotionText] = useState("");
  const [agendaChoice, setAgendaChoice] = useState("");
  const [movedBy, setMovedBy] = useState("");
  const [secondedBy, setSecondedBy] = useState("");

  const create = useHeldAction(
    useCallback(
      async (motion: NewMotion) => {
        if (await onCreate(motion)) {
          setMotionText("");
          setMovedBy("");
          setSecondedBy("");
        }
      },
      [onCreate],
    ),
  );

  function submit() {
    if (motionText.trim() === "") return;
    void create.run({
      motion_text: motionText,
      ...(agendaChoice === "" ? {} : { agenda_item_id: agendaChoice }),
      ...(movedBy === "" ? {} : { moved_by: movedBy }),
      ...(secondedBy === "" ? {} : { seconded_by: secondedBy }),
    });
  }

  return (
    <div className="bg-surface-900 border border-surface-700 rounded-lg p-3 space-y-2">
      <textarea
        rows={2}
        className={`${INPUT} resize-none`}
        value={motionText}
        placeholder="Motion text..."
        onChange={(event) => setMotionText(event.target.value)}
      />
      <select
        className={INPUT}
        aria-label="Agenda item"
        value={agendaChoice}
        onChange={(event) => setAgendaChoice(event.target.value)}
      >
        <option value="">No agenda item</option>
        {agenda.map((item) => (
          <option key={item.id} value={String(item.id)}>
            {item.title}
          </option>
        ))}
      </select>
      <div className="flex gap-2">
        <input
          className={INPUT}
          value={movedBy}
          placeholder="Moved by"
          onChange={(event) => setMovedBy(event.target.value)}
        />
        <input
          className={INPUT}
          value={secondedBy}
          placeholder="Seconded by"
          onChange={(event) => setSecondedBy(event.target.value)}
        />
      </div>
      <button
        type="button"
        disabled={create.busy || motionText.trim() === ""}
        onClick={submit}
        className="flex w-full items-center justify-center gap-1 px-3 py-1.5 bg-primary-600 hover:bg-primary-700 disabled:bg-surface-700 text-white text-sm rounded-lg transition-colors"
      >
        <Plus size={14} aria-hidden="true" /> Create Motion
      </button>
    </div>
  );
}
