import { FIELD_INPUT } from "./TextField";

interface ModelSelectProps {
  id?: string;
  value: string;
  models: readonly string[];
  onChange: (model: string) => void;
}

/** A choice of one speech model by name, in the panels' look. */
export function ModelSelect({ id, value, models, onChange }: ModelSelectProps) {
  return (
    <select id={id} value={value} onChange={(event) => onChange(event.target.value)} className={FIELD_INPUT}>
      {models.map((name) => (
        <option key={name} value={name}>
          {name}
        </option>
      ))}
    </select>
  );
}
