import type { BackendServer } from "../api/useAppStore";

/** The display name: the typed name, else the URL's host, else the URL text itself. */
function nameFor(nameText: string, urlText: string): string {
  const name = nameText.trim();
  if (name !== "") return name;
  try {
    const host = new URL(urlText).hostname;
    // "gpu2:8765" parses as a scheme and a path, with no host; the text names it better than nothing.
    if (host !== "") return host;
  } catch {
    // not a URL at all
  }
  return urlText;
}

/** The entry an add makes, or null when the URL is blank. Priorities are never renumbered. */
export function newBackendServer(
  servers: readonly BackendServer[],
  nameText: string,
  urlText: string,
  id: string,
): BackendServer | null {
  const url = urlText.trim();
  if (url === "") return null;
  return {
    id,
    name: nameFor(nameText, url),
    url: url.endsWith("/") ? url.slice(0, -1) : url,
    enabled: true,
    priority: servers.length + 1,
  };
}
