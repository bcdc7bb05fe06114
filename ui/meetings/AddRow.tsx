import { Plus } from "lucide-react";

const INPUT =
  "bg-surface-800 border border-surface-600 rounded-lg px-3 py-1.5 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500";

interface AddRowProps<K extends string> {
  /** What the text names, e.g. "Attendee name": the field's label and, with "...", its placeholder. */
  textLabel: string;
  text: string;
  setText: (text: string) => void;
  kindLabel: string;
  kind: K;
  setKind: (kind: K) => void;
  kinds: readonly (readonly [K, string])[];
  adding: boolean;
  onAdd: () => void;
}

/** A name, a kind chosen from a list, and an Add button; Enter in the name adds too. */
export function AddRow<K extends string>(props: AddRowProps<K>) {
  const { textLabel, text, setText, kindLabel, kind, setKind, kinds, adding, onAdd } = props;
  return (
    <div className="flex gap-2">
      <input
        className={`flex-1 ${INPUT}`}
        value={text}
        placeholder={`${textLabel}...`}
        aria-label={textLabel}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") onAdd();
        }}
      />
      <select
        className={INPUT}
        value={kind}
        aria-label={kindLabel}
        onChange={(event) => setKind(event.target.value as K)}
      >
        {kinds.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
      <button
        type="button"
        disabled={adding}
        onClick={onAdd}
        className="flex items-center gap-1 px-3 py-1.5 bg-primary-600 hover:bg-primary-700 disabled:bg-surface-700 text-white text-sm rounded-lg transition-colors"
      >
        <Plus size={14} aria-hidden="true" /> Add
      </button>
    </div>
  );
}
