import type { AgendaItem, Attendee } from "../api/types";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function hasId(value: Record<string, unknown>): boolean {
  return (typeof value.id === "string" && value.id !== "") || typeof value.id === "number";
}

/** The created attendee from an add reply, when the server sent one. */
export function replyAttendee(reply: unknown): Attendee | null {
  if (!isRecord(reply) || !hasId(reply) || typeof reply.name !== "string") return null;
  return { ...reply, id: String(reply.id) } as unknown as Attendee;
}

/** The created agenda item from a create reply, when the server sent one. */
export function replyAgendaItem(reply: unknown): AgendaItem | null {
  if (!isRecord(reply) || !hasId(reply) || typeof reply.title !== "string") return null;
  return { ...reply, id: String(reply.id) } as unknown as AgendaItem;
}
