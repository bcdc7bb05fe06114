import {
  Archive,
  Calendar,
  ClipboardList,
  FileText,
  Mic,
  Search,
  Settings,
  Users,
  type LucideIcon,
} from "lucide-react";

export interface NavItem {
  path: string;
  label: string;
  icon: LucideIcon;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { path: "/", label: "Transcribe", icon: Mic },
  { path: "/editorial", label: "Editorial", icon: ClipboardList },
  { path: "/search", label: "Search", icon: Search },
  { path: "/meetings", label: "Meetings", icon: Calendar },
  { path: "/archive", label: "Archive", icon: Archive },
  { path: "/results", label: "Results", icon: FileText },
  { path: "/speakers", label: "Speakers", icon: Users },
  { path: "/settings", label: "Settings", icon: Settings },
];

/** "/" is active only on "/"; every other entry on any path it prefixes. */
export function isActive(itemPath: string, currentPath: string): boolean {
  return itemPath === "/" ? currentPath === "/" : currentPath.startsWith(itemPath);
}
