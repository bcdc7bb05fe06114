export const MONTH_NAMES = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** One calendar month; month counts from 1. */
export interface Period {
  year: number;
  month: number;
}

export function currentPeriod(now: Date = new Date()): Period {
  return { year: now.getFullYear(), month: now.getMonth() + 1 };
}

export function stepMonth({ year, month }: Period, step: 1 | -1): Period {
  const index = year * 12 + (month - 1) + step;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

export function periodLabel({ year, month }: Period): string {
  return `${MONTH_NAMES[month - 1]} ${year}`;
}

export function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The date part of an ISO date-time: the text before the first "T". */
export function datePart(dateTime: string): string {
  return dateTime.split("T")[0];
}

export function hitCount(count: number): string {
  return `${count} result${count === 1 ? "" : "s"}`;
}
