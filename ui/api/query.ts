// The three query encodings the server's endpoints use.

export type QueryValue = string | number | boolean | null | undefined;

/** Empty, zero and absent values count as not given. */
export function isGiven(value: QueryValue): value is string | number | boolean {
  return value !== undefined && value !== null && value !== "" && value !== 0;
}

/** "?key=value" with the value percent-encoded as a URI component. */
export function encoded(key: string, value: string | number | boolean): string {
  return `?${key}=${encodeURIComponent(String(value))}`;
}

/** "?key=value" with the value inserted as given. */
export function raw(key: string, value: string | number | boolean): string {
  return `?${key}=${String(value)}`;
}

/**
 * Form-encoded pairs: the required ones always, then the optional ones that are given, in
 * the order listed. No parameters at all means no "?".
 */
export function form(
  required: Record<string, string | number>,
  optional: Record<string, QueryValue> = {},
): string {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(required)) params.append(key, String(value));
  for (const [key, value] of Object.entries(optional)) {
    if (isGiven(value)) params.append(key, String(value));
  }
  const text = params.toString();
  return text === "" ? "" : `?${text}`;
}
