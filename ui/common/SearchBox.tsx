import { Search } from "lucide-react";

interface SearchBoxProps {
  label: string;
  placeholder: string;
  value: string;
  onChange: (text: string) => void;
  /** Enter in the box runs the search. */
  onSubmit: () => void;
}

/** The wide query field with a magnifier inside it. */
export function SearchBox({ label, placeholder, value, onChange, onSubmit }: SearchBoxProps) {
  return (
    <div className="relative flex-1">
      <Search size={18} className="absolute left-3 top-1/2 -translate-y-1/2 text-surface-500" aria-hidden="true" />
      <input
        type="text"
        aria-label={label}
        dir="auto"
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") onSubmit();
        }}
        className="w-full pl-10 pr-4 py-2.5 bg-surface-800 border border-surface-700 rounded-lg text-surface-100 placeholder-surface-500 focus:outline-none focus:border-primary-500"
      />
    </div>
  );
}
