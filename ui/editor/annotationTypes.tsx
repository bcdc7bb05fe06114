import { Bookmark, CircleHelp, Flag, MessageSquare, TriangleAlert, type LucideIcon } from "lucide-react";
import { ANNOTATION_COLORS, ANNOTATION_TYPES, type AnnotationType } from "../api/operations/marks";

const ICONS: Record<AnnotationType, LucideIcon> = {
  bookmark: Bookmark,
  flag: Flag,
  note: MessageSquare,
  correction: TriangleAlert,
  question: CircleHelp,
};

export const DEFAULT_ANNOTATION_COLOR = "#3b82f6";

function isKnown(type: string): type is AnnotationType {
  return (ANNOTATION_TYPES as readonly string[]).includes(type);
}

/** A type outside the table is drawn as a bookmark. */
export function annotationIcon(type: string): LucideIcon {
  return isKnown(type) ? ICONS[type] : Bookmark;
}

export function annotationColor(type: string): string {
  return isKnown(type) ? ANNOTATION_COLORS[type] : DEFAULT_ANNOTATION_COLOR;
}
