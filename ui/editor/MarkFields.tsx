// The kind and the label of a new mark (index point or annotation); Enter in the label adds.

interface MarkFieldsProps<K extends string> {
  kindLabel: string;
  kinds: readonly K[];
  kind: K;
  setKind: (kind: K) => void;
  label: string;
  setLabel: (label: string) => void;
  onEnter: () => void;
  /** A fixed narrow width for the kind's list, where the row is crowded. */
  narrow?: boolean;
}

export function MarkFields<K extends string>(props: MarkFieldsProps<K>) {
  const { kindLabel, kinds, kind, setKind, label, setLabel, onEnter, narrow = false } = props;
  return (
    <>
      <select
        aria-label={kindLabel}
        className={
          narrow
            ? "w-24 bg-surface-800 border border-surface-700 rounded px-2 py-1 text-xs text-surface-200"
            : "bg-surface-800 border border-surface-700 rounded px-2 py-1 text-xs text-surface-200"
        }
        value={kind}
        onChange={(event) => setKind(event.target.value as K)}
      >
        {kinds.map((option) => (
          <option key={option} value={option}>
            {option}
          </option>
        ))}
      </select>
      <input
        className="flex-1 min-w-0 bg-surface-800 border border-surface-700 rounded px-2 py-1 text-sm text-surface-100 focus:outline-none focus:border-primary-500"
        placeholder="Label..."
        value={label}
        onChange={(event) => setLabel(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") onEnter();
        }}
      />
    </>
  );
}
