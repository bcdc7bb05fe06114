/** Reviewed share of a document in whole percent, halves rounded up; 0 for no segments. */
export function progressPercent(reviewed: number, total: number): number {
  return total > 0 ? Math.round((reviewed / total) * 100) : 0;
}
