interface AnyOrOneSelectProps {
  id?: string;
  label?: string;
  /** The first entry, which stands for no choice (the empty value). */
  anyText: string;
  options: readonly string[];
  value: string;
  onChange: (value: string) => void;
  className: string;
}

/** A filter that is either off ("All …") or one of the listed names. */
export function AnyOrOneSelect({ id, label, anyText, options, value, onChange, className }: AnyOrOneSelectProps) {
  return (
    <select id={id} aria-label={label} value={value} onChange={(event) => onChange(event.target.value)} className={className}>
      <option value="">{anyText}</option>
      {options.map((name) => (
        <option key={name} value={name}>
          {name}
        </option>
      ))}
    </select>
  );
}
