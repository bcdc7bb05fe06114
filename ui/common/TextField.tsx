// A labelled text or number field in the panels' look.

export const FIELD_LABEL = "block text-xs font-medium text-surface-400 mb-1";
export const FIELD_INPUT =
  "w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-2 text-sm text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500";
export const FIELD_INPUT_MONO =
  "w-full bg-surface-800 border border-surface-600 rounded-lg px-3 py-2 text-sm text-surface-100 placeholder-surface-500 font-mono focus:outline-none focus:border-primary-500";

interface TextFieldProps {
  id: string;
  label: string;
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  type?: "text" | "number";
  min?: number;
  max?: number;
  /** Monospace, for templates and paths. */
  mono?: boolean;
  /** A line of help under the field. */
  hint?: string;
  /** Classes of the field's box within its panel's grid. */
  boxClassName?: string;
}

export function TextField({
  id,
  label,
  value,
  onChange,
  placeholder,
  type = "text",
  min,
  max,
  mono = false,
  hint,
  boxClassName,
}: TextFieldProps) {
  return (
    <div className={boxClassName}>
      <label htmlFor={id} className={FIELD_LABEL}>
        {label}
      </label>
      <input
        id={id}
        type={type}
        min={min}
        max={max}
        value={value}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
        className={mono ? FIELD_INPUT_MONO : FIELD_INPUT}
      />
      {hint !== undefined && <p className="text-xs text-surface-500 mt-1">{hint}</p>}
    </div>
  );
}
