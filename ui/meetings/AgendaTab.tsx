import { Trash2 } from "lucide-react";
import type { AgendaItem, AgendaItemType } from "../api/types";
import { AGENDA_TYPE_OPTIONS } from "./meetingText";
import { AddRow } from "./AddRow";

/** The item's own number, or its place in the list when it has none. */
export function agendaNumber(item: AgendaItem, index: number): string {
  const number = item.item_number;
  return number === undefined || number === null || number === "" || number === 0 || number === "0"
    ? String(index + 1)
    : String(number);
}

interface Props {
  agenda: AgendaItem[];
  title: string;
  setTitle: (title: string) => void;
  itemType: AgendaItemType;
  setItemType: (type: AgendaItemType) => void;
  adding: boolean;
  onAdd: () => void;
  onDelete: (item: AgendaItem) => void;
}

export function AgendaTab({ agenda, title, setTitle, itemType, setItemType, adding, onAdd, onDelete }: Props) {
  return (
    <div className="space-y-3">
      <AddRow
        textLabel="Agenda item title"
        text={title}
        setText={setTitle}
        kindLabel="Agenda item type"
        kind={itemType}
        setKind={setItemType}
        kinds={AGENDA_TYPE_OPTIONS}
        adding={adding}
        onAdd={onAdd}
      />
      <ul className="space-y-1">
        {agenda.map((item, index) => (
          <li
            key={item.id}
            className="group bg-surface-900 border border-surface-700 rounded-lg px-3 py-2 flex items-center gap-3"
          >
            <span className="w-8 font-mono text-sm text-surface-500">{agendaNumber(item, index)}</span>
            <span className="text-surface-100">{item.title}</span>
            <span className="px-2 py-0.5 rounded text-xs bg-surface-700 text-surface-400">{item.item_type}</span>
            <button
              type="button"
              aria-label={`Delete ${item.title}`}
              onClick={() => onDelete(item)}
              className="ml-auto p-1.5 rounded text-surface-400 hover:text-red-400 opacity-0 group-hover:opacity-100 transition-colors"
            >
              <Trash2 size={14} aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
