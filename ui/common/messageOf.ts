/** What a failure says to the user: its own message, or `fallback` when it has none to give. */
export function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}
